function count = measure_default_segments(duration, settings)
%MEASURE_DEFAULT_SEGMENTS  How many runs a measurement is split into when
%   the caller does not say. A run that is not long against the sample's
%   slowest time biases G at long lags, so each run lasts at least 10^4
%   times that time: the largest of tauD (of any kind of molecule) and
%   darkTime in the settings text,
%   or 1 ms when it names neither (the hardware, or an unknown sample).
%   At most 10 runs, at least 1.
slowest = 0;
for key = {'tauD', 'tauDgreen', 'tauDred', 'tauDboth', 'darkTime'}
  value = start_text(settings, key{1});
  if ~isempty(value)
    slowest = max(slowest, str2double(value));
  end
end
if ~(slowest > 0)
  slowest = 1e-3;
end
count = min(10, max(1, floor(duration / (1e4 * slowest))));
