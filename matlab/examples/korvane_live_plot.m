%KORVANE_LIVE_PLOT  A measurement with a plot that refreshes while it runs.
%
%   Starts an autocorrelation in single mode and, every half second until the
%   measurement time is reached, reads the correlator and redraws G(tau) and
%   the count-rate trace. Then stops the measurement.
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 10 if unset) steer
%   it, as the automated tests do.
%
%   See also KORVANE.

startText = getenv('KORVANE_START_TEXT');
duration = 10;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
end
% With clock=virtual each readout advances the measurement by a fixed step,
% so there is nothing to wait for between readouts.
waitBetweenReadouts = isempty(strfind(startText, 'clock=virtual'));
readoutInterval = 0.5;     % s between refreshes
binTime = 2e-6;            % s, the histogram's bin time
traceWindow = 2^22 / 80e6; % s, one trace entry: 2^22 ticks of 12.5 ns

% Without a window system (octave-cli on a server) draw off screen.
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if isOctave && ~have_window_system()
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  fig = figure('visible', 'off');
else
  fig = figure;
end
subplot(2, 1, 1);
correlationLine = semilogx(NaN, NaN, '.-');
xlabel('lag time \tau (s)');
ylabel('G(\tau)');
grid on;
subplot(2, 1, 2);
traceLine = plot(NaN, NaN, '-');
xlabel('time (s)');
ylabel('count rate (kHz)');
grid on;

korvane('s');
korvane('a', binTime, startText);
fprintf('korvane_live_plot: measuring for %g s\n', duration);

elapsed = 0;
refreshes = 0;
started = tic;
% The wall-clock limit guards against a library that reports no time.
while elapsed < duration && toc(started) < duration + 10
  if waitBetweenReadouts
    pause(readoutInterval);
  end
  [G, trace, histogram, lag, elapsed] = korvane;
  % Lags the correlator has reached; the first few nanoseconds are the
  % noisiest, so the plot starts at 100 ns.
  shown = G > 0 & lag >= 1e-7;
  set(correlationLine, 'XData', lag(shown), 'YData', G(shown));
  windows = size(trace, 1);
  windowEnds = (floor(elapsed / traceWindow) - windows + (1:windows)') * traceWindow;
  set(traceLine, 'XData', windowEnds, 'YData', trace(:, 1) / 1000);
  subplot(2, 1, 1);
  title(sprintf('autocorrelation, %.1f s', elapsed));
  drawnow;
  refreshes = refreshes + 1;
end
korvane('e');

fprintf('korvane_live_plot: %d refreshes, %.1f s measured, %.1f kHz\n', ...
  refreshes, elapsed, mean(trace(:, 1)) / 1000);
