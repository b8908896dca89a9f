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
device = kv.device.facts();
fromHistogram = NaN(count, 2);
for k = 1:count
  if isfield(segments, 'elapsed') && isnumeric(segments(k).elapsed) && isscalar(segments(k).elapsed)
    times(k) = double(segments(k).elapsed);
  end
  if isfield(segments, 'countRate') && isnumeric(segments(k).countRate) && numel(segments(k).countRate) == 2
    rates(k, :) = double(segments(k).countRate(:)');
  end
  if isfield(segments, 'histogram') && isnumeric(segments(k).histogram) && ...
      isequal(size(segments(k).histogram), [device.histogramBins 2]) && isnumeric(binTime) && isscalar(binTime) && binTime > 0
    counts = double(segments(k).histogram);
    bins = sum(counts, 1);
    usable = all(isfinite(counts), 1) & counts(end, :) == 0 & bins > 0;
    photons = (0:device.histogramBins - 1) * counts;
    fromHistogram(k, usable) = photons(usable) ./ (bins(usable) * binTime);
  end
end
for c = 1:2
  if all(isfinite(fromHistogram(:, c)))
    rates(:, c) = fromHistogram(:, c);
  end
end
