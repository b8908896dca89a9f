function r = build(s, segments, reject, partial, usable, share)
%BUILD  The result struct (kv.result.make) of a measurement from its segments.
%   G is the valid segments' correlation normalised over all of them
%   (kv.result.pool; NaN where a segment has not reached the lag), Gsem its
%   standard error over the segments (NaN with fewer than two). With
%   reject true, kv.measure.reject decides which are valid. The trace is the whole measurement's; the histogram and the count rates
%   are those of the valid segments. usable (all true when not given) marks
%   the segments that may count at all. share (2 x 2, or 2 x 2 x count
%   with one per segment; optional) turns the detectors' rates into the
%   input channels' when they are weighted streams (lifetime filters:
%   channel k's rate is rates * share(:, k), kv.result.channel_rates).
count = numel(segments);
if nargin < 5
  usable = true(1, count);
end
if nargin < 6
  share = [];
end
L = numel(s.tau);
C = numel(s.columns);
% A segment without photons on a column's detector has no G in that column
% (its sums are all zero): it is left out of that column, and a segment
% without G in any column is not valid.
noG = false(C, count);
kind = s.kind;
if strcmp(kind, 'pie')
  kind = kv.correlate.pie_kind(s.mode);   % PIE's columns are those of a kind of the correlator
end
if count > 0
  photonRates = kv.measure.segment_rates(segments, s.binTime);
  photonRates = kv.result.channel_rates(share, photonRates);
  row = kv.device.mode_of(s.mode);
  pairs = row.channels.(kind);
  for c = 1:C
    noG(c, :) = (photonRates(:, pairs(c, 1)) == 0 | photonRates(:, pairs(c, 2)) == 0)';
  end
end
empty = usable & all(noG, 1);
valid = usable & ~empty;
if reject && any(valid)
  valid(valid) = kv.measure.reject(segments(valid), s.binTime);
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
  channelRates = kv.result.channel_rates(share, rates);
  row = kv.device.mode_of(s.mode);
  channels = row.channels.(kind);
  for c = 1:C
    inColumn = ~noG(c, kept);
    if any(inColumn)
      [G(:, c), Gsem(:, c)] = kv.result.pool(reshape(stack(:, c, inColumn), L, sum(inColumn)), ...
        channelRates(inColumn, channels(c, 1))', channelRates(inColumn, channels(c, 2))', times(inColumn));
    end
  end
end

parts.tau = s.tau;
parts.G = G;
parts.Gsem = Gsem;
parts.columns = s.columns;
parts.trace.time = zeros(0, 1);
parts.trace.rate = zeros(0, 2);
device = kv.device.facts();
parts.histogram.counts = zeros(device.histogramBins, 2);
parts.histogram.binTime = s.binTime;
parts.countRate = NaN(1, 2);
parts.elapsed = 0;
for k = 1:count
  parts.trace.time = [parts.trace.time; segments(k).trace.time];
  parts.trace.rate = [parts.trace.rate; segments(k).trace.rate];
  parts.elapsed = parts.elapsed + segments(k).elapsed;
end
if ~isempty(kept)
  parts.histogram.counts = segments(kept(1)).histogram;
  for k = kept(2:end)
    parts.histogram.counts = parts.histogram.counts + segments(k).histogram;
  end
  % Each segment's photons over its time (kv.measure.segment_rates: from
  % the histogram, which counts every bin, not the complete trace windows
  % alone), so that r.countRate is all the photons over all the time.
  weights = [segments(kept).elapsed];
  if sum(weights) > 0
    parts.countRate = (weights * rates) / sum(weights);
  else
    parts.countRate = mean(rates, 1);
  end
end
% A channel that carries no data stays NaN in the trace and the histogram.
for c = 1:2
  if isempty(parts.trace.rate) || all(isnan(parts.trace.rate(:, c)))
    if any(isnan(parts.histogram.counts(:, c)))
      parts.histogram.counts(:, c) = NaN;
      parts.countRate(c) = NaN;
    end
  end
end
parts.mode = s.mode;
parts.kind = s.kind;
parts.binTime = s.binTime;
parts.settings = s.settings;
parts.started = s.started;
parts.module = s.module;
parts.segments = segments;
parts.valid = valid;
parts.partial = partial;
parts.behindRealTime = s.behindDone + s.behind;
r = kv.result.make(parts);
