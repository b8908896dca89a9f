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
L = numel(s.tau);
C = numel(s.columns);
% A segment without photons on a column's detector has no G in that column
% (its sums are all zero): it is left out of that column, and a segment
% without G in any column is not valid.
noG = false(C, count);
if count > 0
  photonRates = kv.measure.segment_rates(segments, s.binTime);
  for c = 1:C
    [a, b] = kv.fit.channels(struct('columns', {s.columns}), c);
    noG(c, :) = (photonRates(:, a) == 0 | photonRates(:, b) == 0)';
  end
end
empty = usable & all(noG, 1);
valid = usable & ~empty;
if reject && any(valid)
  valid(valid) = kv.measure.reject(segments(valid));
end
if any(empty) && count > 1
  warning('korvane:segmentsEmpty', ...
    ['%d of %d segments held no photons: they have no G and are left out of it (r.valid). ' ...
     'Check the sample and the detectors, or correlate the part of the recording that has photons.'], ...
    sum(empty), count);
end
kept = find(valid);
G = NaN(L, C);
Gsem = NaN(L, C);
if ~isempty(kept)
  stack = reshape([segments(kept).G], L, C, numel(kept));
  [rates, times] = kv.measure.segment_rates(segments(kept), s.binTime);
  for c = 1:C
    [a, b] = kv.fit.channels(struct('columns', {s.columns}), c);
    inColumn = ~noG(c, kept);
    if any(inColumn)
      [G(:, c), Gsem(:, c)] = kv.result.pool(reshape(stack(:, c, inColumn), L, sum(inColumn)), ...
        rates(inColumn, a)', rates(inColumn, b)', times(inColumn));
    end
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
  weights = [segments(kept).elapsed];
  rates = reshape([segments(kept).countRate], 2, numel(kept))';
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
