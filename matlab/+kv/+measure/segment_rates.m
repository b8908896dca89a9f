function [rates, times] = segment_rates(segments, binTime)
%SEGMENT_RATES  Each segment's mean count rate of detectors 1 and
%   2 (K x 2, counts/s) and its measurement time (1 x K), for normalising
%   over the whole measurement. A detector's rates come from the photon
%   counting histograms, which count every bin of a segment, when every
%   segment's histogram has data for it and an empty last entry (that
%   entry counts the bins of histogramBins - 1 photons or more, see
%   kv.device.facts); otherwise from
%   r.segments(k).countRate, the mean over the complete trace windows.
%   NaN where neither is known.
count = numel(segments);
rates = NaN(count, 2);
times = NaN(1, count);
if count == 0 || ~isstruct(segments)
  return;
end
persistent entries
if isempty(entries)   % asked once: the result of every readout comes here
  device = kv.device.facts();
  entries = device.histogramBins;
end
fromHistogram = NaN(count, 2);
% The fields are asked for once, not per segment: this runs at every
% readout of a live measurement.
withTime = isfield(segments, 'elapsed');
withRate = isfield(segments, 'countRate');
withHistogram = isfield(segments, 'histogram') && isnumeric(binTime) && isscalar(binTime) && binTime > 0;
bins = 0:entries - 1;
for k = 1:count
  segment = segments(k);
  if withTime
    time = segment.elapsed;
    if isnumeric(time) && isscalar(time)
      times(k) = double(time);
    end
  end
  if withRate
    rate = segment.countRate;
    if isnumeric(rate) && numel(rate) == 2
      rates(k, :) = double(rate(:)');
    end
  end
  if withHistogram
    counts = segment.histogram;
    if isnumeric(counts) && ndims(counts) == 2 && size(counts, 1) == entries && size(counts, 2) == 2
      counts = double(counts);
      held = sum(counts, 1);
      usable = all(isfinite(counts), 1) & counts(end, :) == 0 & held > 0;
      photons = bins * counts;
      fromHistogram(k, usable) = photons(usable) ./ (held(usable) * binTime);
    end
  end
end
for c = 1:2
  if all(isfinite(fromHistogram(:, c)))
    rates(:, c) = fromHistogram(:, c);
  end
end
