function layout = layout(fig, area, panels, labels)
%LAYOUT  The axes, lines and texts of korvane_plot's panels in the area
%   [left bottom width height] of figure fig, all without data: kv.plot.update
%   fills them. Correlation and residuals stack on top, with the box of the
%   fitted values to their right when there is a residual panel; trace and
%   histogram share the bottom row.
has = @(name) any(strcmp(panels, name));
colours = kv.plot.colours();
grey = [0.65 0.65 0.65];
fitRed = [0.8 0 0];
box = has('residuals');
bottomRow = has('trace') || has('histogram');
place = @(x, y, w, h) [area(1) + x * area(3), area(2) + y * area(4), w * area(3), h * area(4)];
right = 0.97;
if box
  right = 0.70;
end
top = 0.94;
low = 0.09;
if bottomRow
  low = 0.47;
end
set(0, 'currentfigure', fig);
layout = struct('area', area, 'axes', [], 'correlation', [], 'residuals', [], 'board', [], ...
  'trace', [], 'histogram', []);

if has('correlation')
  bottom = low;
  if has('residuals')
    bottom = low + 0.25 * (top - low) + 0.02;
  end
  ax = axes('position', place(0.08, bottom, right - 0.08, top - bottom));
  set(ax, 'xscale', 'log', 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
  c = struct('axes', ax, 'bars', [], 'outside', [], 'points', []);
  for n = 1:numel(labels)
    colour = colours(mod(n - 1, size(colours, 1)) + 1, :);
    c.bars(n) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', 0.5 * colour + 0.5);
    c.outside(n) = line(NaN, NaN, 'parent', ax, 'linestyle', 'none', 'marker', '.', 'markersize', 8, 'color', grey);
    c.points(n) = line(NaN, NaN, 'parent', ax, 'linestyle', 'none', 'marker', '.', 'markersize', 8, 'color', colour);
  end
  % A model line per column, for a global fit of several: red for one,
  % a darker shade of its column's colour for several.
  for n = 1:numel(labels)
    modelColour = fitRed;
    if numel(labels) > 1
      modelColour = 0.6 * colours(mod(n - 1, size(colours, 1)) + 1, :);
    end
    c.model(n) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'linewidth', 2, 'color', modelColour);
  end
  ylabel(ax, 'G(\tau)');
  c.title = title(ax, 'G(\tau)');
  if numel(labels) > 1
    legend(c.points, labels, 'location', 'northeast');
  end
  if has('residuals')
    set(ax, 'xticklabel', {});
  else
    xlabel(ax, 'lag time \tau (s)');
  end
  layout.correlation = c;
  layout.axes(end + 1) = ax;
end

if has('residuals')
  height = 0.25 * (top - low);
  if ~has('correlation')
    height = top - low;
  end
  ax = axes('position', place(0.08, low, right - 0.08, height));
  set(ax, 'xscale', 'log', 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
  dots = zeros(1, numel(labels));
  for n = 1:numel(labels)
    dots(n) = line(NaN, NaN, 'parent', ax, 'linestyle', 'none', 'marker', '.', ...
      'color', colours(mod(n - 1, size(colours, 1)) + 1, :));
  end
  layout.residuals = struct('axes', ax, 'dots', dots, ...
    'zero', line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', fitRed));
  xlabel(ax, 'lag time \tau (s)');
  ylabel(ax, 'residual / \sigma');
  layout.axes(end + 1) = ax;

  % One text per line: gnuplot draws no multi-line text.
  ax = axes('position', place(0.73, low, 0.26, top - low), 'visible', 'off', 'xlim', [0 1], 'ylim', [0 1]);
  texts = zeros(1, 20);
  for k = 1:numel(texts)
    texts(k) = text(0, 1 - 0.045 * (k - 1), '', 'parent', ax, 'verticalalignment', 'top', ...
      'fontname', 'Courier', 'fontsize', 9, 'interpreter', 'none');
  end
  layout.board = struct('axes', ax, 'texts', texts);
  layout.axes(end + 1) = ax;
end

if bottomRow
  both = has('trace') && has('histogram');
  width = 0.89;
  if both
    width = 0.40;
  end
  x = 0.08;
  channelColours = colours(1:2, :);
  if has('trace')
    ax = axes('position', place(x, 0.09, width, 0.25));
    set(ax, 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
    lines = zeros(1, 2);
    for k = 1:2
      lines(k) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', channelColours(k, :));
    end
    xlabel(ax, 'time (s)');
    ylabel(ax, 'count rate (kHz)');
    layout.trace = struct('axes', ax, 'lines', lines, 'title', title(ax, 'count-rate trace'));
    layout.axes(end + 1) = ax;
    x = x + width + 0.09;
  end
  if has('histogram')
    ax = axes('position', place(x, 0.09, width, 0.25));
    set(ax, 'yscale', 'log', 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
    measured = zeros(1, 2);
    poisson = zeros(1, 2);
    for k = 1:2
      measured(k) = line(NaN, NaN, 'parent', ax, 'linestyle', 'none', 'marker', 'o', 'markersize', 4, ...
        'color', channelColours(k, :));
      poisson(k) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', 0.6 * channelColours(k, :) + 0.4);
    end
    ylabel(ax, 'share of bins');
    layout.histogram = struct('axes', ax, 'measured', measured, 'poisson', poisson, ...
      'label', xlabel(ax, 'photons per bin'), 'title', title(ax, 'photon counting histogram (lines: Poisson)'));
    layout.axes(end + 1) = ax;
  end
end
