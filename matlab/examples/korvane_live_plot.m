%KORVANE_LIVE_PLOT  A live loop of your own: korvane_start, korvane_read and
%   a plot refreshed in place.
%
%   korvane_live is the ready-made window (Start, Stop, Save, a fit while it
%   measures). This example shows the few lines under it, for a script that
%   does something else between readouts: it starts an autocorrelation in
%   single mode, reads it about 4 times a second until the measurement time
%   is reached, and refreshes one figure with
%   korvane_plot(r, 'Figure', fig, ...), which puts the new data into the
%   lines drawn at the first readout instead of drawing them anew. Then it
%   stops with korvane_stop; the result struct r stays in the workspace.
%   Lags the measurement has not reached yet are NaN in r.G and so are not
%   drawn.
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 10 if unset) steer
%   it, as the automated tests do.
%
%   See also KORVANE_LIVE, KORVANE_START, KORVANE_READ, KORVANE_STOP, KORVANE_PLOT.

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
readoutInterval = 0.25;     % s between refreshes
panels = {'correlation', 'trace', 'histogram'};

korvane_start('Mode', 'single', 'BinTime', 2e-6, 'Settings', startText);
fprintf('korvane_live_plot: measuring for %g s\n', duration);
refreshes = 0;
fig = [];
r = korvane_read();
started = tic;
% The wall-clock limit guards against a library that reports no time.
while r.elapsed < duration && toc(started) < duration + 10
  if waitBetweenReadouts
    pause(readoutInterval);
  end
  r = korvane_read();
  if isempty(fig)
    % Without a display Octave draws it off screen.
    fig = korvane_plot(r, 'Panels', panels, 'TraceSpan', 30);
  else
    korvane_plot(r, 'Figure', fig, 'Panels', panels, 'TraceSpan', 30);
  end
  drawnow;
  refreshes = refreshes + 1;
end
r = korvane_stop();

fprintf('korvane_live_plot: %d refreshes, %.1f s measured, %.1f kHz\n', ...
  refreshes, r.elapsed, r.countRate(1) / 1000);
