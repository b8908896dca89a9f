function r = build(s, segments, reject, partial, usable)
%BUILD  The result struct of a measurement from its segments.
%   G is the valid segments' correlation normalised over all of them
%   (kv.result.pool; NaN where a segment has not reached the lag), Gsem its
%   standard error over the segments (NaN with fewer than two). With
%   reject true, kv.measure.reject decides which are valid. The trace is the whole measurement's; the histogram and the count rates
%   are those of the valid segments. usable (all true when not given) marks
%   the segments that may count at all.
count = numel(segments);
if nargin < 5
  usable = true(1, count);
end
valid = usable;
if reject && any(usable)
  valid(usable) = kv.measure.reject(segments(usable), s.binTime);
end
L = numel(s.tau);
C = numel(s.columns);
kept = find(valid);
G = NaN(L, C);
Gsem = NaN(L, C);
if ~isempty(kept)
  stack = reshape([segments(kept).G], L, C, numel(kept));
  [rates, times] = kv.measure.segment_rates(segments(kept), s.binTime);
  for c = 1:C
    [a, b] = kv.fit.channels(struct('columns', {s.columns}), c);
    [G(:, c), Gsem(:, c)] = kv.result.pool(reshape(stack(:, c, :), L, numel(kept)), ...
      rates(:, a)', rates(:, b)', times);
  end
end

r.tau = s.tau(:);
r.G = G;
r.Gsem = Gsem;
r.columns = s.columns;
r.trace.time = zeros(0, 1);
r.trace.rate = zeros(0, 2);
device = kv.device.facts();
r.histogram.counts = zeros(device.histogramBins, 2);
r.histogram.binTime = s.binTime;
r.countRate = NaN(1, 2);
r.elapsed = 0;
for k = 1:count
  r.trace.time = [r.trace.time; segments(k).trace.time];
  r.trace.rate = [r.trace.rate; segments(k).trace.rate];
  r.elapsed = r.elapsed + segments(k).elapsed;
end
if ~isempty(kept)
  r.histogram.counts = segments(kept(1)).histogram;
  for k = kept(2:end)
    r.histogram.counts = r.histogram.counts + segments(k).histogram;
  end
  % Each segment's photons over its time (kv.measure.segment_rates: from
  % the histogram, which counts every bin, not the complete trace windows
  % alone), so that r.countRate is all the photons over all the time.
  weights = [segments(kept).elapsed];
  if sum(weights) > 0
    r.countRate = (weights * rates) / sum(weights);
  else
    r.countRate = mean(rates, 1);
  end
end
% A channel that carries no data stays NaN in the trace and the histogram.
for c = 1:2
  if isempty(r.trace.rate) || all(isnan(r.trace.rate(:, c)))
    if any(isnan(r.histogram.counts(:, c)))
      r.histogram.counts(:, c) = NaN;
      r.countRate(c) = NaN;
    end
  end
end
r.mode = s.mode;
r.kind = s.kind;
r.binTime = s.binTime;
r.settings = s.settings;
r.started = s.started;
r.module = s.module;
if count == 0
  r.segments = struct('G', {}, 'countRate', {}, 'elapsed', {}, 'trace', {}, 'histogram', {}, 'settings', {});
else
  r.segments = segments;
end
r.valid = valid;
r.partial = logical(partial);
r.behindRealTime = s.behindDone + s.behind;
