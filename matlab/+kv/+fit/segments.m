function [segmentG, segmentCount, rateA, rateB, times] = segments(r, c)
%SEGMENTS  Column c of every valid segment's G, one segment per column
%   (L x S), and S; empty and 0 when r has no segments. rateA, rateB and
%   times (1 x S) are each segment's count rates of the column's two
%   channels (kv.result.channel_rates: the detectors', or the components'
%   of lifetime filters) and its measurement time, for kv.result.pool (NaN where r
%   does not hold them).
segmentG = [];
segmentCount = 0;
rateA = [];
rateB = [];
times = [];
segments = kv.fit.valid_segments(r);
if isempty(segments)
  return;
end
segmentCount = numel(segments);
segmentG = zeros(numel(r.tau), segmentCount);
for n = 1:segmentCount
  segmentG(:, n) = double(segments(n).G(:, c));
end
binTime = [];
if isfield(r, 'binTime')
  binTime = r.binTime;
end
[rates, times] = kv.measure.segment_rates(segments, binTime);
rates = kv.result.channel_rates(r, rates);
[a, b] = kv.result.channels(r, c);
rateA = rates(:, a)';
rateB = rates(:, b)';
