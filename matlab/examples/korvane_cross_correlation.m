%KORVANE_CROSS_CORRELATION  Cross-correlate two detectors that watch one focus.
%
%   With two detectors behind a beam splitter, the cross-correlation of their
%   signals shows the sample's correlation without the artefacts of a single
%   detector (afterpulsing, dead time). In dual mode a cross-correlation
%   gives two columns: ch1xch2 (input 2 delayed against input 1) and ch2xch1.
%   For a sample at rest they agree. The script measures with korvane_measure
%   in four segments (for error bars), compares the two directions, and
%   plots them with both detectors' count rates. The result struct r stays
%   in the workspace.
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 10 if unset) steer
%   it, as the automated tests do.
%
%   Ctrl-C stops the correlator: korvane_measure's clean-up (an onCleanup
%   object) does it, and leaves the segments measured so far in the
%   variable korvane_partial.
%
%   See also KORVANE_MEASURE.

startText = getenv('KORVANE_START_TEXT');
duration = 10;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
  if ~(duration > 0 && duration < Inf)   % NaN for anything but a number
    error('korvane:badEnvironment', 'KORVANE_DURATION must be a number of seconds, such as 10, not ''%s''.', ...
      getenv('KORVANE_DURATION'));
  end
end

fprintf('korvane_cross_correlation: measuring for %g s\n', duration);
r = korvane_measure(duration, 'Mode', 'dual', 'Kind', 'cross', 'BinTime', 5e-6, ...
  'Segments', 4, 'Settings', startText);

% Compare the two directions where the statistics are good: 1 us to 1 ms,
% lags the measurement has seen many times over.
compared = r.tau >= 1e-6 & r.tau <= min(1e-3, r.elapsed / 100);
forward = r.G(compared, 1) - 1;    % ch1xch2: <n1(t) n2(t+tau)>
backward = r.G(compared, 2) - 1;   % ch2xch1: <n2(t) n1(t+tau)>
early = r.tau >= 1e-6 & r.tau <= 1e-5;
fprintf('count rates: input 1 %.1f kHz, input 2 %.1f kHz\n', r.countRate / 1000);
fprintf('G-1 at 1-10 us: %s %.4f, %s %.4f\n', r.columns{1}, mean(r.G(early, 1)) - 1, ...
  r.columns{2}, mean(r.G(early, 2)) - 1);
fprintf('largest difference of the two directions from 1 us to %.3g s: %.4f\n', ...
  max(r.tau(compared)), max(abs(forward - backward)));

isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if isOctave && ~have_window_system()
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'Octave:negative-data-log-axis');   % a notice of its error bars on a log axis
  graphics_toolkit('gnuplot');
  fig = figure('visible', 'off');
else
  fig = figure;
end
subplot(2, 1, 1);
shown = r.tau >= 1e-7 & all(~isnan(r.G), 2);
set(gca, 'xscale', 'log');
hold on;
errorbar(r.tau(shown), r.G(shown, 1), r.Gsem(shown, 1), '.');
errorbar(r.tau(shown), r.G(shown, 2), r.Gsem(shown, 2), '.');
hold off;
legend('input 2 delayed', 'input 1 delayed');
xlabel('lag time \tau (s)');
ylabel('G_{12}(\tau)');
title(sprintf('cross-correlation, %.1f s', r.elapsed));
grid on;
subplot(2, 1, 2);
plot(r.trace.time, r.trace.rate / 1000);
legend('input 1', 'input 2');
xlabel('time (s)');
ylabel('count rate (kHz)');
grid on;
drawnow;
