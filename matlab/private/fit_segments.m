function [segmentG, count] = fit_segments(r, c)
%FIT_SEGMENTS  Column c of every valid segment's G, one segment per column
%   (L x S), and S; empty and 0 when r has no segments.
segmentG = [];
count = 0;
if ~isfield(r, 'segments') || ~isstruct(r.segments) || isempty(r.segments) || ~isfield(r.segments, 'G')
  return;
end
kept = true(1, numel(r.segments));
if isfield(r, 'valid') && numel(r.valid) == numel(r.segments)
  kept = logical(r.valid(:)');
end
kept = find(kept);
segmentG = zeros(numel(r.tau), numel(kept));
for i = 1:numel(kept)
  segmentG(:, i) = double(r.segments(kept(i)).G(:, c));
end
count = numel(kept);
