%KORVANE_DEMO  A measurement on the virtual correlator, with the theory over it.
%
%   Measures an autocorrelation of a simulated sample, molecules diffusing
%   through a confocal focus, with korvane_measure in single mode: the
%   measurement is split into segments of at least 10^4 diffusion times, and
%   a line with the elapsed time and the count rate is printed about once a
%   second and after each segment. Then it fits the curve with korvane_fit
%   ('3D', or '3D+T' for a sample with a dark state, corrected for the
%   background) and saves a figure of four panels as a PNG file: G(tau) with
%   its standard error over the segments on a logarithmic lag axis, with the
%   fit and the exact G(tau) of the sample over it and the fitted values
%   beside the sample's; the fit's residuals divided by their errors, where
%   the points are drawn; the count-rate trace of the whole measurement;
%   the photon counting histogram beside a Poisson histogram of the same
%   mean. It prints a short summary, the fitted parameters beside the
%   sample's true ones, and the figure's path. The fitted N is the apparent
%   one: the background's uncorrelated counts lower G - 1, so N comes out
%   above the sample's; Ncorrected, corrected for the background, is the
%   sample's number of molecules in the focus.
%
%   It needs korvane, its korvane_* functions and the virtual correlator's
%   Flex02-01DC.dll in one folder on the path. Environment variables steer
%   it:
%     KORVANE_START_TEXT   more settings for the virtual correlator, such as
%                          'clock=virtual step=0.5 seed=1' or 'N=5 tauD=50e-6';
%                          the sample settings change the theory curve too
%     KORVANE_DURATION     measurement time in seconds (5 if unset)
%     KORVANE_DEMO_FIGURE  the PNG file (korvane_demo.png in the current
%                          folder if unset)
%   The result struct r and the fit f stay in the workspace; "summary" holds
%   the figures printed.
%
%   See also KORVANE_MEASURE, KORVANE_FIT, KORVANE.

% ---- the sample: the virtual correlator's default, plus any settings given
sample = struct('N', 2, 'tauD', 100e-6, 'kappa', 5, 'brightness', 45e3, ...
  'background1', 10e3, 'background2', 10e3, 'darkFraction', 0, 'darkTime', 1e-6);
otherSettings = '';      % clock, step, seed, source, ...: passed on as they are
words = regexp(getenv('KORVANE_START_TEXT'), '(\S+)=(\S+)', 'tokens');
for w = 1:numel(words)
  key = words{w}{1};
  value = words{w}{2};
  if strcmp(key, 'background')
    sample.background1 = str2double(value);
    sample.background2 = sample.background1;
  elseif isfield(sample, key)
    sample.(key) = str2double(value);
  else
    otherSettings = [otherSettings ' ' key '=' value]; %#ok<AGROW>
  end
end
% Every sample setting is sent, so the theory below is that of the sample
% measured.
startText = sprintf(['N=%.15g tauD=%.15g kappa=%.15g brightness=%.15g ' ...
  'background1=%.15g background2=%.15g darkFraction=%.15g darkTime=%.15g%s'], ...
  sample.N, sample.tauD, sample.kappa, sample.brightness, sample.background1, ...
  sample.background2, sample.darkFraction, sample.darkTime, otherSettings);
diffusionSample = isempty(regexp(otherSettings, 'source=(constant|pulsed)', 'once'));

duration = 5;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
  if ~(duration > 0 && duration < Inf)   % NaN for anything but a number
    error('korvane:badEnvironment', 'KORVANE_DURATION must be a number of seconds, such as 5, not ''%s''.', ...
      getenv('KORVANE_DURATION'));
  end
end
if ~all(isfinite([sample.N sample.tauD sample.kappa sample.brightness sample.background1 ...
    sample.background2 sample.darkFraction sample.darkTime]))
  error('korvane:badEnvironment', ...
    'KORVANE_START_TEXT must give the sample settings as numbers, such as ''N=5 tauD=50e-6'', not ''%s''.', ...
    getenv('KORVANE_START_TEXT'));
end
figureFile = getenv('KORVANE_DEMO_FIGURE');
if isempty(figureFile)
  figureFile = fullfile(pwd, 'korvane_demo.png');
end
figureFolder = fileparts(figureFile);
if ~isempty(figureFolder) && ~exist(figureFolder, 'dir')
  error('korvane:badEnvironment', 'KORVANE_DEMO_FIGURE must name a file in an existing folder, not ''%s''.', figureFile);
end
binTime = 10e-6;           % s, the photon counting histogram's bin time
photons = (0:2047)';       % photons per bin, one per histogram row

% ---- the measurement
fprintf('korvane demo: single mode, autocorrelation, %g us bins, %g s\n', binTime * 1e6, duration);
r = korvane_measure(duration, 'Mode', 'single', 'BinTime', binTime, 'Settings', startText, 'Progress', true);
counts = r.histogram.counts(:, 1);

% ---- the exact correlation of the sample
brightRate = (1 - sample.darkFraction) * sample.N * sample.brightness;
if diffusionSample
  T = sample.darkFraction;
  theory = @(tau) 1 + (1 / sample.N) ./ (1 + tau / sample.tauD) ...
    ./ sqrt(1 + tau / (sample.kappa^2 * sample.tauD)) ...
    .* (1 + T / (1 - T) * exp(-tau / sample.darkTime)) ...
    * (brightRate / (brightRate + sample.background1))^2;
else
  theory = @(tau) ones(size(tau));
end

% ---- the fit: the model of the sample, corrected for its background; the
% errors come from the spread over the segments when there are 3 or more
f = [];
fitted = {};
if diffusionSample
  model = '3D';
  % Background adds uncorrelated counts: G - 1 falls by the bright share of
  % each detector's rate squared, so the curve's N (the apparent one) is the
  % sample's divided by it; Ncorrected takes it out again.
  apparentN = sample.N / (brightRate / (brightRate + sample.background1)) / ...
    (brightRate / (brightRate + sample.background2));
  truth = {'N', apparentN; 'Ncorrected', sample.N; 'tauD', sample.tauD};
  if sample.darkFraction > 0
    model = '3D+T';
    truth = [truth; {'T', sample.darkFraction; 'tauT', sample.darkTime}];
  end
  f = korvane_fit(r, model, 'Background', [sample.background1 sample.background2]);
  truth = [truth; {'countsPerMolecule', (1 - sample.darkFraction) * sample.brightness}];
  for k = 1:size(truth, 1)
    fitted(k, :) = {truth{k, 1}, f.values.(truth{k, 1}), f.errors.(truth{k, 1}), truth{k, 2}}; %#ok<AGROW>
  end
end

% Amplitudes pooled over a decade of lags, where single lags are noisy.
pooled = r.tau >= 1e-6 & r.tau <= 1e-5;
measuredAmplitude = mean(r.G(pooled)) - 1;
theoryAmplitude = mean(theory(r.tau(pooled))) - 1;
% Histogram: mean and Mandel Q = variance / mean - 1, measured and exact.
bins = sum(counts);
meanCount = sum(photons .* counts) / bins;
varianceCount = sum((photons - meanCount).^2 .* counts) / bins;
tau = linspace(0, binTime, 2001);
theoryMean = (brightRate + sample.background1) * binTime;
theoryQ = theoryMean * 2 / binTime^2 * trapz(tau, (binTime - tau) .* (theory(tau) - 1));

% ---- the figure
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if isOctave && ~have_window_system()
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'Octave:negative-data-log-axis');   % a notice of its error bars on a log axis
  warning('off', 'print:nogs');
  graphics_toolkit('gnuplot');
  fig = figure('visible', 'off', 'position', [0 0 900 1300]);
else
  fig = figure('position', [100 50 900 1300]);
end

fontSize = 10;
axes('position', [0.11 0.77 0.84 0.19]);
shown = ~isnan(r.G) & r.tau >= 1e-7 & r.tau <= r.elapsed / 20;
smooth = logspace(-7, log10(max(r.tau(shown))), 400);
set(gca, 'xscale', 'log');
hold on;
if numel(r.segments) > 1
  errorbar(r.tau(shown), r.G(shown), r.Gsem(shown), '.');
else
  plot(r.tau(shown), r.G(shown), '.');
end
plot(smooth, theory(smooth), '-', 'linewidth', 2);
% The fit and its residuals only where the points are drawn.
if ~isempty(f)
  drawnFit = f.tau >= min(r.tau(shown)) & f.tau <= max(r.tau(shown));
  plot(f.tau(drawnFit), f.fit(drawnFit), '--', 'linewidth', 2);
  legend('measured', 'theory', sprintf('%s fit, reduced \\chi^2 %.2f', f.model, f.chi2red), 'location', 'southwest');
else
  legend('measured', 'theory', 'location', 'southwest');
end
hold off;
ylabel('G(\tau)');
title(sprintf('autocorrelation, N = %g, \\tau_D = %g \\mus, %.1f s in %d segments', ...
  sample.N, sample.tauD * 1e6, r.elapsed, numel(r.segments)));
grid on;
set(gca, 'fontsize', fontSize, 'xticklabel', {});   % the residuals below carry the lag axis
lagLimits = [min(r.tau(shown)) max(r.tau(shown))];
xlim(lagLimits);
if ~isempty(f)
  % The fitted values beside the sample's, one text a line (gnuplot draws
  % no multi-line text).
  units = struct('N', {{1, ''}}, 'Ncorrected', {{1, ''}}, 'tauD', {{1e6, ' us'}}, 'T', {{1, ''}}, ...
    'tauT', {{1e6, ' us'}}, 'countsPerMolecule', {{1e-3, ' kHz'}});
  board = {sprintf('%-10s %-18s %s', '', 'fitted', 'sample')};
  for k = 1:size(fitted, 1)
    unit = units.(fitted{k, 1});
    board{end + 1} = sprintf('%-10s %-18s %#.4g%s', strrep(fitted{k, 1}, 'countsPerMolecule', 'cpm'), ...
      sprintf('%#.4g +- %.2g%s', fitted{k, 2} * unit{1}, fitted{k, 3} * unit{1}, unit{2}), ...
      fitted{k, 4} * unit{1}, unit{2}); %#ok<AGROW>
  end
  board{end + 1} = 'N: apparent, lowered by background';
  board{end + 1} = 'Ncorrected: corrected for it';
  % Room above the curve for the table.
  yLimits = get(gca, 'ylim');
  yLimits(2) = yLimits(2) + 0.2 * diff(yLimits);
  ylim(yLimits);
  for k = 1:numel(board)
    text(10^(log10(lagLimits(1)) + 0.555 * diff(log10(lagLimits))), ...
      yLimits(2) - (0.06 + 0.075 * (k - 1)) * diff(yLimits), board{k}, ...
      'fontname', 'Courier', 'fontsize', 9, 'interpreter', 'none', 'verticalalignment', 'top');
  end
end

axes('position', [0.11 0.655 0.84 0.1]);
if ~isempty(f)
  residuals = f.weightedResiduals(drawnFit);
  semilogx(f.tau(drawnFit), residuals, '.');
  hold on;
  semilogx(lagLimits, [0 0], '-');
  hold off;
  ylim(1.1 * max([3; abs(residuals(:))]) * [-1 1]);
end
set(gca, 'xscale', 'log');
xlim(lagLimits);
xlabel('lag time \tau (s)');
ylabel('residual / \sigma');
grid on;
set(gca, 'fontsize', fontSize);

axes('position', [0.11 0.37 0.84 0.18]);
windows = numel(r.trace.time);
plot(r.trace.time, r.trace.rate(:, 1) / 1000, '-');
% The axis ends where the measurement does, not at the next round number.
xlim([0 max(r.elapsed, max(r.trace.time))]);
xlabel('time (s)');
ylabel('count rate (kHz)');
device = kv.device.facts();
title(sprintf('count-rate trace, %.1f ms windows', device.traceWindow * 1000));
grid on;
set(gca, 'fontsize', fontSize);

axes('position', [0.11 0.06 0.84 0.22]);
highest = max(find(counts > 0)) - 1; %#ok<MXFND>
held = (0:highest)';
poisson = exp(-meanCount + held * log(meanCount) - gammaln(held + 1));
seen = counts(held + 1) > 0;   % a log axis shows no empty entries
semilogy(held(seen), counts(held(seen) + 1) / bins, 'o');
hold on;
semilogy(held, poisson, '-', 'linewidth', 1.5);
hold off;
legend('measured', 'Poisson, same mean', 'location', 'southwest');
ylim([0.5 / bins, 1]);
xlabel(sprintf('photons per %g \\mus bin', binTime * 1e6));
ylabel('share of bins');
title(sprintf('photon counting histogram, Mandel Q %.3f', varianceCount / meanCount - 1));
grid on;
set(gca, 'fontsize', fontSize);

% 10 by 14 inches: 1000 by 1400 pixels at 100 dots per inch (Octave's
% cairo printer draws 72 per inch).
set(fig, 'paperunits', 'inches', 'paperposition', [0 0 10 14]);
if isOctave
  print(fig, '-dpngcairo', '-r100', figureFile);
else
  print(fig, '-dpng', '-r100', figureFile);
end

% ---- the summary
summary = struct('elapsed', r.elapsed, 'countRate', meanCount / binTime, ...
  'measuredAmplitude', measuredAmplitude, 'theoryAmplitude', theoryAmplitude, ...
  'mandelQ', varianceCount / meanCount - 1, 'theoryQ', theoryQ, 'figureFile', figureFile, ...
  'fitted', {fitted});
fprintf('\nkorvane demo summary\n');
fprintf('  sample            %s\n', startText);
fprintf('  measured          %.1f s in %d segments, %d trace windows, %d histogram bins\n', ...
  r.elapsed, numel(r.segments), windows, bins);
fprintf('  count rate        %.1f kHz (theory %.1f kHz)\n', summary.countRate / 1000, theoryMean / binTime / 1000);
fprintf('  G(tau)-1, 1-10 us %.4f (theory %.4f)\n', measuredAmplitude, theoryAmplitude);
fprintf('  Mandel Q          %.4f (theory %.4f)\n', summary.mandelQ, theoryQ);
if ~isempty(f)
  fprintf('  fit               %s, errors: %s\n', f.model, f.errorMethod);
  for k = 1:size(fitted, 1)
    fprintf('    %-18s %12.5g +- %-10.2g (true %.5g)\n', fitted{k, :});
  end
  fprintf(['  why N is not %g    the curve''s N is apparent: the background (%g and %g kHz on the detectors)\n' ...
           '                    adds counts that correlate with nothing, which multiplies G-1 by (1-B1/I1)(1-B2/I2),\n' ...
           '                    I the detectors'' total rates; Ncorrected = N (1-B1/I1)(1-B2/I2) is the\n' ...
           '                    number of molecules in the focus.\n'], sample.N, sample.background1 / 1000, ...
    sample.background2 / 1000);
end
fprintf('  figure            %s\n', figureFile);

