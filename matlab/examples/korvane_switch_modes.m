function results = korvane_switch_modes()
%KORVANE_SWITCH_MODES  Measure in single, dual and quad mode in turn.
%
%   korvane_switch_modes
%   results = korvane_switch_modes()
%
%   Chooses each mode, starts an autocorrelation, measures for a third of the
%   measurement time, stops and reads out; then prints what each mode
%   returns: the size of G, the lag range, the amplitude G(tau)-1 of each
%   column between 1 and 10 us, and whether the trace's second column holds
%   data (it is NaN in single mode, where only input 1 is correlated).
%   Called without an output, it leaves the struct array "results" in the
%   workspace it was called from.
%
%   This example calls korvane(...) itself, the module under the functions
%   korvane_measure and korvane_start build on: one readout returns the
%   correlation (0 at lags not reached yet), the latest 512 trace windows,
%   the histogram, the lag axis and the measurement time. It is a function,
%   not a script, so that Ctrl-C stops the correlator: an onCleanup object
%   does it when the function ends, however it ends (in a script it would
%   only run when its variable is cleared).
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 9 if unset) steer
%   it, as the automated tests do.
%
%   See also KORVANE, KORVANE_MEASURE.

startText = getenv('KORVANE_START_TEXT');
duration = 9;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
  if ~(duration > 0 && duration < Inf)   % NaN for anything but a number
    error('korvane:badEnvironment', 'KORVANE_DURATION must be a number of seconds, such as 9, not ''%s''.', ...
      getenv('KORVANE_DURATION'));
  end
end
waitBetweenReadouts = isempty(strfind(startText, 'clock=virtual'));
binTime = 1e-6;   % s
modes = {'s', 'd', 'q'};
modeNames = {'single', 'dual', 'quad'};

results = struct('mode', {}, 'G', {}, 'trace', {}, 'histogram', {}, 'lag', {}, 'elapsed', {});
stopOnExit = onCleanup(@() korvane('e')); %#ok<NASGU> Ctrl-C and errors stop the correlator too
for m = 1:numel(modes)
  korvane(modes{m});                 % initialise in this mode
  korvane('a', binTime, startText);  % and start an autocorrelation
  elapsed = 0;
  started = tic;
  while elapsed < duration / numel(modes) && toc(started) < duration + 10
    if waitBetweenReadouts
      pause(0.5);
    end
    [G, countTrace, photonHistogram, lag, elapsed] = korvane;
  end
  korvane('e');
  [G, countTrace, photonHistogram, lag, elapsed] = korvane;  % the data as stopped
  results(m) = struct('mode', modeNames{m}, 'G', G, 'trace', countTrace, ...
    'histogram', photonHistogram, 'lag', lag, 'elapsed', elapsed);
end

fprintf('%-7s %-9s %-22s %-28s %s\n', 'mode', 'G', 'lags (s)', 'G-1 at 1-10 us per column', 'trace column 2');
for m = 1:numel(results)
  r = results(m);
  early = r.lag >= 1e-6 & r.lag <= 1e-5;
  amplitude = mean(r.G(early, :), 1) - 1;
  if all(isnan(r.trace(:, 2)))
    second = 'NaN (single channel)';
  else
    second = sprintf('%.1f kHz', mean(r.trace(:, 2)) / 1000);
  end
  fprintf('%-7s %-9s %-22s %-28s %s\n', r.mode, sprintf('%dx%d', size(r.G, 1), size(r.G, 2)), ...
    sprintf('%.4g .. %.4g', r.lag(1), r.lag(end)), sprintf('%.3f ', amplitude), second);
end
if nargout == 0
  assignin('caller', 'results', results);
  clear results
end
