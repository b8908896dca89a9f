function table = study_default_errors_figure(labels, files, truth, figureFile)
%STUDY_DEFAULT_ERRORS_FIGURE  The lines study_default_errors wrote, as a
%   table and a figure: for each variant (labels{v}, its run files in the
%   cell files{v}, e.g. {'fast-1.txt', 'fast-2.txt'}) the runs, segments,
%   mean tauD against truth (its bias and the bias's standard error), the
%   scatter of tauD, the root mean square of the errors korvane_fit
%   reported, their ratio, the width (root mean square) of the pulls and
%   the range of chi2red. The figure (written to figureFile as PNG) shows
%   each run's tauD with its reported error, variant by variant, and the
%   pulls' distribution against the normal one.
table = struct('label', labels, 'runs', 0, 'segments', 0, 'bias', 0, 'biasError', 0, 'scatter', 0, ...
  'reported', 0, 'ratio', 0, 'pullWidth', 0, 'chi2red', [0 0]);
figureHandle = figure('visible', 'off', 'position', [100 100 1100 420]);
colours = [0.85 0.33 0.1; 0.47 0.67 0.19; 0 0.45 0.74; 0.49 0.18 0.56; 0.3 0.3 0.3];
runsPanel = subplot(1, 2, 1);
hold(runsPanel, 'on');
pullPanel = subplot(1, 2, 2);
hold(pullPanel, 'on');
offset = 0;
fprintf('%-28s %5s %5s %18s %10s %10s %6s %6s %14s\n', 'variant', 'runs', 'segs', 'tauD bias (%)', ...
  'scatter', 'reported', 'ratio', 'pulls', 'chi2red');
for v = 1:numel(labels)
  rows = zeros(0, 7);
  for f = 1:numel(files{v})
    lines = fileread(files{v}{f});
    values = textscan(lines, '%f %f %f %f %f %f %f %s');
    rows = [rows; [values{1:7}]]; %#ok<AGROW>
  end
  tauD = rows(:, 3);
  errors = rows(:, 4);
  n = numel(tauD);
  pulls = (tauD - truth) ./ errors;
  t = struct('label', labels{v}, 'runs', n, 'segments', median(rows(:, 2)), ...
    'bias', mean(tauD) / truth - 1, 'biasError', std(tauD) / sqrt(n) / truth, 'scatter', std(tauD), ...
    'reported', sqrt(mean(errors .^ 2)), 'ratio', std(tauD) / sqrt(mean(errors .^ 2)), ...
    'pullWidth', sqrt(mean(pulls .^ 2)), 'chi2red', [min(rows(:, 7)) max(rows(:, 7))]);
  table(v) = t;
  fprintf('%-28s %5d %5d %+8.2f +- %5.2f %8.3g us %8.3g us %6.2f %6.2f %6.3g-%-6.3g\n', t.label, t.runs, ...
    t.segments, 100 * t.bias, 100 * t.biasError, 1e6 * t.scatter, 1e6 * t.reported, t.ratio, t.pullWidth, ...
    t.chi2red(1), t.chi2red(2));
  x = (1:n)' + offset;
  offset = offset + n + 4;
  bars = errorbar(runsPanel, x, 1e6 * tauD, 1e6 * errors, '.');
  set(bars, 'color', colours(v, :));
  edges = -6:0.5:6;
  counts = histc(max(min(pulls, 5.99), -5.99), edges);
  steps = stairs(pullPanel, edges, counts(:)' / (n * 0.5));
  set(steps, 'color', colours(v, :), 'linewidth', 1.5);
end
plot(runsPanel, [0 offset], 1e6 * truth * [1 1], 'k-');
ylim(runsPanel, 1e6 * truth * [0.5 1.5]);
xlabel(runsPanel, 'run (variant by variant, in the order of the legend)');
ylabel(runsPanel, '\tau_D (\mus) with its reported error');
z = -6:0.05:6;
plot(pullPanel, z, exp(-z .^ 2 / 2) / sqrt(2 * pi), 'k--');
xlabel(pullPanel, 'pull (\tau_D - true) / error');
ylabel(pullPanel, 'density');
legend(pullPanel, [labels, {'normal'}], 'location', 'northeast');
if exist('OCTAVE_VERSION', 'builtin')
  print(figureHandle, figureFile, '-dpngcairo', '-r90');   % the gnuplot toolkit's own PNG printer
else
  print(figureHandle, figureFile, '-dpng', '-r90');
end
close(figureHandle);
