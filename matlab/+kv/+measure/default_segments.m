function count = default_segments(duration, settings, slowest)
%DEFAULT_SEGMENTS  How many runs a measurement is split into when
%   the caller does not say. The runs are pooled over the whole
%   measurement (kv.result.pool), so a short run no longer biases G; what a
%   run's length still decides is how far its lags reach, so each lasts at
%   least 250 times the sample's slowest time: the largest of tauD (of any
%   kind of molecule) and darkTime in the settings text, or 1 ms when it
%   names neither (the hardware, or an unknown sample), and at least 0.5 s
%   (9 trace windows for Reject). Many runs give errors from their spread
%   that can be trusted (the jackknife of korvane_fit: 20 runs make its
%   errors good to about 16 %); at most 50, at least 1. A third input
%   gives the slowest time itself (s), the settings then not read.
if nargin < 3
  slowest = slowest_setting(settings);
end
if ~(slowest > 0)
  slowest = 1e-3;
end
count = min(50, max(1, floor(duration / max(0.5, 250 * slowest) + 1e-9)));


function slowest = slowest_setting(settings)
slowest = 0;
for key = {'tauD', 'tauDgreen', 'tauDred', 'tauDboth', 'darkTime'}
  value = kv.device.start_text(settings, key{1});
  if ~isempty(value)
    slowest = max(slowest, str2double(value));
  end
end
