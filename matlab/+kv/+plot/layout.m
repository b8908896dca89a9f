function layout = layout(fig, area, panels, labels)
%LAYOUT  The axes, lines and texts of korvane_plot's panels in the area
%   [left bottom width height] of figure fig, all without data: kv.plot.update
%   fills them. Correlation and residuals stack on top, with the box of the
%   fitted values to their right when there is a residual panel; trace,
%   histogram and decay share the bottom row.
has = @(name) any(strcmp(panels, name));
colours = kv.plot.colours();
grey = [0.65 0.65 0.65];
fitRed = [0.8 0 0];
box = has('residuals');
bottomRow = has('trace') || has('histogram') || has('decay');
place = @(x, y, w, h) [area(1) + x * area(3), area(2) + y * area(4), w * area(3), h * area(4)];
right = 0.97;
if box
  right = 0.70;
end
top = 0.94;
low = 0.09;
if bottomRow
  % Room below the lag axis's label for the titles of the bottom row.
  low = 0.51;
end
% What every panel's maker needs of the frame.
frame = struct('place', place, 'has', has, 'colours', colours, 'grey', grey, 'fitRed', fitRed, ...
  'top', top, 'low', low, 'right', right);
frame.labels = labels;
set(0, 'currentfigure', fig);
layout = struct('area', area, 'axes', [], 'correlation', [], 'residuals', [], 'board', [], ...
  'trace', [], 'histogram', [], 'decay', []);

if has('correlation')
  layout.correlation = make_correlation(frame);
  layout.axes(end + 1) = layout.correlation.axes;
end
if has('residuals')
  [layout.residuals, layout.board] = make_residuals(frame);
  layout.axes(end + 1) = layout.residuals.axes;
  layout.axes(end + 1) = layout.board.axes;
end
if bottomRow
  [layout.trace, layout.histogram, layout.decay] = make_bottom_row(frame);
  if ~isempty(layout.trace)
    layout.axes(end + 1) = layout.trace.axes;
  end
  if ~isempty(layout.histogram)
    layout.axes(end + 1) = layout.histogram.axes;
  end
  if ~isempty(layout.decay)
    layout.axes(end + 1) = layout.decay.axes;
  end
end


function c = make_correlation(frame)
% G(tau) on a log lag axis: per column its error bars, the points outside
% the fitted range, the points inside and a model line.
[place, has, colours, grey, fitRed, labels] = deal(frame.place, frame.has, frame.colours, frame.grey, ...
  frame.fitRed, frame.labels);
[low, top, right] = deal(frame.low, frame.top, frame.right);
bottom = low;
if has('residuals')
  bottom = low + 0.25 * (top - low) + 0.02;
end
ax = axes('position', place(0.08, bottom, right - 0.08, top - bottom));
set(ax, 'xscale', 'log', 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
c = struct('axes', ax, 'bars', [], 'outside', [], 'points', []);
% The lags of a recording that show the detectors (dead time, afterpulsing)
% rather than the sample: shaded, drawn first so that it lies beneath.
c.instrument = patch(NaN, NaN, [0.93 0.93 0.93], 'parent', ax, 'edgecolor', 'none');
c.instrumentLabel = text(NaN, NaN, 'instrument', 'parent', ax, 'color', [0.45 0.45 0.45], ...
  'verticalalignment', 'bottom', 'horizontalalignment', 'center', 'fontsize', 9);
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


function [residuals, board] = make_residuals(frame)
% The weighted residuals under G(tau), and the box of fitted values.
[place, has, colours, fitRed, labels] = deal(frame.place, frame.has, frame.colours, frame.fitRed, frame.labels);
[low, top, right] = deal(frame.low, frame.top, frame.right);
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
residuals = struct('axes', ax, 'dots', dots, ...
  'zero', line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', fitRed));
xlabel(ax, 'lag time \tau (s)');
ylabel(ax, 'residual / \sigma');

% One text per line: gnuplot draws no multi-line text.
ax = axes('position', place(0.73, low, 0.26, top - low), 'visible', 'off', 'xlim', [0 1], 'ylim', [0 1]);
texts = zeros(1, 20);
% Lines 16 pixels apart, whatever the box's height (a 9-point line is
% about 12 pixels high): a fixed share of a short box would overlap them.
step = 16 / max(1, box_pixels(ax));
for k = 1:numel(texts)
  texts(k) = text(0, 1 - step * (k - 1), '', 'parent', ax, 'verticalalignment', 'top', ...
    'fontname', 'Courier', 'fontsize', 9, 'interpreter', 'none');
end
board = struct('axes', ax, 'texts', texts);


function [trace, histogram, decay] = make_bottom_row(frame)
% The count-rate trace, the photon counting histogram and the decay side by side.
[place, has, colours] = deal(frame.place, frame.has, frame.colours);
trace = [];
histogram = [];
decay = [];
count = has('trace') + has('histogram') + has('decay');
width = (0.89 - 0.09 * (count - 1)) / count;
x = 0.08;
channelColours = colours(1:2, :);
if has('trace')
  ax = axes('position', place(x, 0.09, width, 0.23));
  set(ax, 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
  lines = zeros(1, 2);
  for k = 1:2
    lines(k) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', channelColours(k, :));
  end
  xlabel(ax, 'time (s)');
  ylabel(ax, 'count rate (kHz)');
  trace = struct('axes', ax, 'lines', lines, 'title', title(ax, 'count-rate trace'));
  x = x + width + 0.09;
end
if has('histogram')
  ax = axes('position', place(x, 0.09, width, 0.23));
  set(ax, 'yscale', 'log', 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
  measured = zeros(1, 2);
  poisson = zeros(1, 2);
  for k = 1:2
    measured(k) = line(NaN, NaN, 'parent', ax, 'linestyle', 'none', 'marker', 'o', 'markersize', 4, ...
      'color', channelColours(k, :));
    poisson(k) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', 0.6 * channelColours(k, :) + 0.4);
  end
  ylabel(ax, 'share of bins');
  histogram = struct('axes', ax, 'measured', measured, 'poisson', poisson, ...
    'label', xlabel(ax, 'photons per bin'), 'title', title(ax, 'photon counting histogram (lines: Poisson)'));
  x = x + width + 0.09;
end
if has('decay')
  ax = axes('position', place(x, 0.09, width, 0.23));
  set(ax, 'yscale', 'log', 'box', 'on', 'xgrid', 'on', 'ygrid', 'on', 'nextplot', 'add');
  % Each detector's gate as shaded bands behind the curves (two, for a
  % window that wraps past the period's end).
  gates = zeros(2, 2);
  lines = zeros(1, 2);
  for k = 1:2
    for piece = 1:2
      gates(k, piece) = patch('parent', ax, 'vertices', [0 1; 1 1; 1 2; 0 2], 'faces', 1:4, ...
        'facecolor', 0.25 * channelColours(k, :) + 0.75, 'edgecolor', 'none', 'visible', 'off');
    end
  end
  for k = 1:2
    lines(k) = line(NaN, NaN, 'parent', ax, 'linestyle', '-', 'color', channelColours(k, :));
  end
  % Lifetime filters: each component's pattern on each detector, scaled to
  % its photons (dashed on detector 1, dotted on 2), in the component's colour.
  patterns = zeros(2, 8);
  styles = {'--', ':'};
  for component = 1:8
    for k = 1:2
      patterns(k, component) = line(NaN, NaN, 'parent', ax, 'linestyle', styles{k}, 'linewidth', 1.5, ...
        'color', 0.8 * colours(mod(component + 1, size(colours, 1)) + 1, :), 'visible', 'off');
    end
  end
  xlabel(ax, 'delay after the sync (ns)');
  ylabel(ax, 'photons per bin');
  decay = struct('axes', ax, 'lines', lines, 'gates', gates, 'patterns', patterns, ...
    'title', title(ax, 'decay (shaded: gates)'));
end


function pixels = box_pixels(ax)
% The height of axes ax in pixels of its figure.
fig = get(ax, 'parent');
units = get(fig, 'units');
set(fig, 'units', 'pixels');
figurePosition = get(fig, 'position');
set(fig, 'units', units);
axesPosition = get(ax, 'position');
pixels = axesPosition(4) * figurePosition(4);
