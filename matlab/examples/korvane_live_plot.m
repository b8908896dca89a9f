%KORVANE_LIVE_PLOT  A measurement with a plot that refreshes while it runs.
%
%   Starts an autocorrelation in single mode with korvane_start and, every
%   half second until the measurement time is reached, reads it with
%   korvane_read and redraws G(tau) and the whole count-rate trace so far.
%   Then stops it with korvane_stop; the result struct r stays in the
%   workspace. Lags the measurement has not reached yet are NaN in r.G and
%   so are not drawn.
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 10 if unset) steer
%   it, as the automated tests do.
%
%   See also KORVANE_START, KORVANE_READ, KORVANE_STOP.

startText = getenv('KORVANE_START_TEXT');
duration = 10;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
  if ~(duration > 0 && duration < Inf)   % NaN for anything but a number
    error('korvane:badEnvironment', 'KORVANE_DURATION must be a number of seconds, such as 10, not ''%s''.', ...
      getenv('KORVANE_DURATION'));
  end
end
% With clock=virtual each readout advances the measurement by a fixed step,
% so there is nothing to wait for between readouts.
waitBetweenReadouts = isempty(strfind(startText, 'clock=virtual'));
readoutInterval = 0.5;     % s between refreshes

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

korvane_start('Mode', 'single', 'BinTime', 2e-6, 'Settings', startText);
fprintf('korvane_live_plot: measuring for %g s\n', duration);
refreshes = 0;
r = korvane_read();
started = tic;
% The wall-clock limit guards against a library that reports no time.
while r.elapsed < duration && toc(started) < duration + 10
  if waitBetweenReadouts
    pause(readoutInterval);
  end
  r = korvane_read();
  % The first few nanoseconds are the noisiest, so the plot starts at 100 ns.
  shown = ~isnan(r.G) & r.tau >= 1e-7;
  set(correlationLine, 'XData', r.tau(shown), 'YData', r.G(shown));
  set(traceLine, 'XData', r.trace.time, 'YData', r.trace.rate(:, 1) / 1000);
  subplot(2, 1, 1);
  title(sprintf('autocorrelation, %.1f s', r.elapsed));
  drawnow;
  refreshes = refreshes + 1;
end
r = korvane_stop();

fprintf('korvane_live_plot: %d refreshes, %.1f s measured, %.1f kHz\n', ...
  refreshes, r.elapsed, r.countRate(1) / 1000);
