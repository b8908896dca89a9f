function [segmentG, segmentCount] = fit_segments(r, c)
%FIT_SEGMENTS  Column c of every valid segment's G, one segment per column
%   (L x S), and S; empty and 0 when r has no segments.
segmentG = [];
segmentCount = 0;
if ~isfield(r, 'segments') || ~isstruct(r.segments) || isempty(r.segments) || ~isfield(r.segments, 'G')
  return;
end
kept = true(1, numel(r.segments));
if isfield(r, 'valid') && numel(r.valid) == numel(r.segments)
  kept = logical(r.valid(:)');
end
kept = find(kept);
segmentG = zeros(numel(r.tau), numel(kept));
for n = 1:numel(kept)
  segmentG(:, n) = double(r.segments(kept(n)).G(:, c));
end
segmentCount = numel(kept);
