function [segmentG, segmentCount, rateA, rateB, times] = fit_segments(r, c)
%FIT_SEGMENTS  Column c of every valid segment's G, one segment per column
%   (L x S), and S; empty and 0 when r has no segments. rateA, rateB and
%   times (1 x S) are each segment's count rates of the column's two
%   detectors and its measurement time, for measure_pool (NaN where r
%   does not hold them).
segmentG = [];
segmentCount = 0;
rateA = [];
rateB = [];
times = [];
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
binTime = [];
if isfield(r, 'binTime')
  binTime = r.binTime;
end
[rates, times] = measure_segment_rates(r.segments(kept), binTime);
[a, b] = fit_channels(r, c);
rateA = rates(:, a)';
rateB = rates(:, b)';
