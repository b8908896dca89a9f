function fig = korvane_plot(r, f, varargin)
%KORVANE_PLOT  Plot a measured G(tau) with error bars, its fit and the residuals.
%
%   korvane_plot(r)
%   korvane_plot(r, f)
%   korvane_plot(r, f, 'File', 'curve.png')
%   fig = korvane_plot(...)
%
%   Draws G(tau) of the result struct r on a logarithmic lag axis, with
%   error bars of r.Gsem (one standard error) where r has them. Given the fit
%   f of korvane_fit, it draws the column f fitted, marks the lags outside
%   f.lagRange in grey, draws the model over the fitted range, the residuals
%   divided by their errors (f.weightedResiduals) in a panel below (mostly
%   within +-2 for a good fit) and the parameters with their errors
%   (f.errors, see f.errorMethod), the reduced chi-squared and the model's
%   name in a box beside the plot. Without f it draws column 1 (all columns
%   with 'Column', 'all'), with no residual panel.
%
%   OPTIONS (Name, Value pairs)
%     'File'    save the figure as a PNG image in this file as well.
%     'Column'  without f: the column to draw, an index, a label of
%               r.columns or 'all' (default 1).
%
%   The output is the figure's handle. In Octave without a display the figure
%   is drawn invisibly with the gnuplot toolkit; give File to see it.
%
%   EXAMPLE
%     r = korvane_measure(60, 'Segments', 10);
%     f = korvane_fit(r, '3D');
%     korvane_plot(r, f, 'File', fullfile(tempdir, 'fit.png'));
%
%   See also KORVANE_FIT, KORVANE_MEASURE.

if nargin < 1
  error('korvane:plot:missingInput', ...
    'korvane_plot needs a result struct: korvane_plot(r) or korvane_plot(r, f) with f from korvane_fit');
end
fit_check_result(r, 'korvane_plot');
if nargin < 2
  f = [];
end
if ~isempty(f) && ~(isstruct(f) && numel(f) == 1 && isfield(f, 'model') && isfield(f, 'values') && isfield(f, 'lagRange'))
  error('korvane:plot:notFit', ...
    'korvane_plot: the second input must be one fit from korvane_fit (for several columns, plot each fit: korvane_plot(r, f(2)))');
end
[file, picked] = plot_options(r, f, varargin);

fig = plot_figure();
fitted = ~isempty(f);
if fitted
  topAxes = axes('position', [0.09 0.36 0.6 0.56]);
else
  topAxes = axes('position', [0.09 0.11 0.86 0.81]);
end
tau = double(r.tau(:));
sem = nan(size(r.G));
if isfield(r, 'Gsem') && ~isempty(r.Gsem)
  sem = double(r.Gsem);
end
hold on;
colours = [0 0.45 0.74; 0.85 0.33 0.1; 0.47 0.67 0.19; 0.49 0.18 0.56];
shownLags = false(size(tau));
for n = 1:numel(picked)
  c = picked(n);
  G = double(r.G(:, c));
  shown = isfinite(G) & tau > 0;
  shownLags = shownLags | shown;
  colour = colours(mod(n - 1, 4) + 1, :);
  if fitted
    inside = shown & tau >= f.lagRange(1) & tau <= f.lagRange(2);
    plot_points(tau, G, sem(:, c), shown & ~inside, [0.65 0.65 0.65]);
    plot_points(tau, G, sem(:, c), inside, colour);
  else
    plot_points(tau, G, sem(:, c), shown, colour);
  end
end
labels = column_labels(r, picked);
if fitted
  spec = fit_models(f.model);
  p = cellfun(@(name) f.values.(name), f.parameters);
  lagGrid = logspace(log10(f.lagRange(1)), log10(f.lagRange(2)), 400)';
  semilogx(lagGrid, fit_curve(spec, p, lagGrid), '-', 'color', [0.8 0 0], 'linewidth', 2);
end
hold off;
set(topAxes, 'xscale', 'log');
if any(shownLags)
  xlim([min(tau(shownLags)) max(tau(shownLags))]);
end
ylabel('G(\tau)');
grid on;
box on;
if fitted
  title(sprintf('%s fit of %s', f.model, f.column));
  set(topAxes, 'xticklabel', {});
  bottomAxes = axes('position', [0.09 0.1 0.6 0.22]);
  semilogx(f.tau, f.weightedResiduals, '.', 'color', colours(1, :));
  hold on;
  semilogx(f.lagRange, [0 0], '-', 'color', [0.8 0 0]);
  hold off;
  set(bottomAxes, 'xscale', 'log');
  xlim(get(topAxes, 'xlim'));
  spread = max([3; abs(f.weightedResiduals(:))]);
  ylim([-spread spread]);
  xlabel('lag time \tau (s)');
  ylabel('residual / \sigma');
  grid on;
  box on;
  board = axes('position', [0.72 0.1 0.27 0.82], 'visible', 'off');
  set(board, 'xlim', [0 1], 'ylim', [0 1]);
  textLines = plot_parameter_lines(f);
  for k = 1:numel(textLines)   % one text per line: gnuplot draws no multi-line text
    text(0, 1 - 0.045 * (k - 1), textLines{k}, 'parent', board, 'verticalalignment', 'top', ...
      'fontname', 'Courier', 'fontsize', 9, 'interpreter', 'none');
  end
else
  xlabel('lag time \tau (s)');
  title('G(\tau)');
  if numel(picked) > 1
    legend(labels, 'location', 'northeast');
  end
end

if ~isempty(file)
  % 13 by 7.7 inches: about 1300 by 770 pixels in MATLAB, 940 by 550 in
  % Octave (whose cairo printer draws 72 dots per inch).
  set(fig, 'paperunits', 'inches', 'paperposition', [0 0 13 7.7]);
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    print(fig, '-dpngcairo', '-r100', file);
  else
    print(fig, '-dpng', '-r100', file);
  end
end
if nargout == 0
  clear fig;
end

function labels = column_labels(r, picked)
labels = cell(1, numel(picked));
for n = 1:numel(picked)
  labels{n} = sprintf('column %d', picked(n));
  if isfield(r, 'columns') && iscell(r.columns) && numel(r.columns) >= picked(n)
    labels{n} = r.columns{picked(n)};
  end
end
