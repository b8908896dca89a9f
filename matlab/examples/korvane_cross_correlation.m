%KORVANE_CROSS_CORRELATION  Cross-correlate two detectors that watch one focus.
%
%   With two detectors behind a beam splitter, the cross-correlation of their
%   signals shows the sample's correlation without the artefacts of a single
%   detector (afterpulsing, dead time). In dual mode a cross-correlation start
%   ('c') gives two columns: input 2 delayed against input 1, and input 1
%   against input 2. For a sample at rest they agree. The script measures,
%   stops, compares the two directions, and plots them with both detectors'
%   count rates.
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
waitBetweenReadouts = isempty(strfind(startText, 'clock=virtual'));
binTime = 5e-6;            % s
traceWindow = 2^22 / 80e6; % s per trace entry

korvane('d');                      % dual mode: two correlation functions
korvane('c', binTime, startText);  % cross-correlation of input 1 and input 2
fprintf('korvane_cross_correlation: measuring for %g s\n', duration);
elapsed = 0;
started = tic;
while elapsed < duration && toc(started) < duration + 10
  if waitBetweenReadouts
    pause(0.5);
  end
  [G, trace, histogram, lag, elapsed] = korvane;
end
korvane('e');
[G, trace, histogram, lag, elapsed] = korvane;

% Compare the two directions where the statistics are good: 1 us to 1 ms,
% lags the measurement has seen many times over.
compared = lag >= 1e-6 & lag <= min(1e-3, elapsed / 100);
forward = G(compared, 1) - 1;    % <n1(t) n2(t+tau)>
backward = G(compared, 2) - 1;   % <n2(t) n1(t+tau)>
early = lag >= 1e-6 & lag <= 1e-5;
fprintf('count rates: input 1 %.1f kHz, input 2 %.1f kHz\n', ...
  mean(trace(:, 1)) / 1000, mean(trace(:, 2)) / 1000);
fprintf('G-1 at 1-10 us: 1x2 %.4f, 2x1 %.4f\n', mean(G(early, 1)) - 1, mean(G(early, 2)) - 1);
fprintf('largest difference of the two directions from 1 us to %.3g s: %.4f\n', ...
  max(lag(compared)), max(abs(forward - backward)));

isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if isOctave && ~have_window_system()
  warning('off', 'Octave:gnuplot-graphics');
  graphics_toolkit('gnuplot');
  fig = figure('visible', 'off');
else
  fig = figure;
end
subplot(2, 1, 1);
shown = G(:, 1) > 0 & lag >= 1e-7;
semilogx(lag(shown), G(shown, 1), '.', lag(shown), G(shown, 2), '.');
legend('input 2 delayed', 'input 1 delayed');
xlabel('lag time \tau (s)');
ylabel('G_{12}(\tau)');
title(sprintf('cross-correlation, %.1f s', elapsed));
grid on;
subplot(2, 1, 2);
windowEnds = (floor(elapsed / traceWindow) - size(trace, 1) + (1:size(trace, 1))') * traceWindow;
plot(windowEnds, trace / 1000);
legend('input 1', 'input 2');
xlabel('time (s)');
ylabel('count rate (kHz)');
grid on;
drawnow;
