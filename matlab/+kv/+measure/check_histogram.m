function check_histogram(r)
%CHECK_HISTOGRAM  Warns when the histogram's last entry is not empty:
%   it counts every bin of 2047 photons or more, so those bins are not at
%   their true number. It suggests a bin time at which a bin holds at most
%   200 photons on average (and a quarter of the current one at most), so
%   that the busiest bins stay well below 2047.
device = kv.device.facts();
full = r.histogram.counts(end, :);
full(isnan(full)) = 0;
if any(full > 0)
  peak = max(r.countRate(~isnan(r.countRate)));
  suggested = r.binTime / 4;
  if ~isempty(peak) && peak > 0
    suggested = min(suggested, 200 / peak);
  end
  % Two significant digits, rounded down, and no shorter than the shortest.
  scale = 10 ^ (floor(log10(suggested)) - 1);
  suggested = max(100e-9, floor(suggested / scale) * scale);
  warning('korvane:histogramFull', ...
    ['%d histogram bins held %d photons or more; they all count in the last entry, ' ...
     'not at their true number. Pass a shorter BinTime, %g s or less, to avoid it.'], ...
    sum(full), device.histogramBins - 1, suggested);
end
