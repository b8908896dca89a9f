function fig = korvane_plot(r, varargin)
%KORVANE_PLOT  Plot a measured G(tau) with error bars, its fit, the residuals,
%   the count-rate trace and the photon counting histogram.
%
%   korvane_plot(r)
%   korvane_plot(r, Name, Value, ...)
%   korvane_plot(r, f)
%   korvane_plot(r, f, Name, Value, ...)
%   fig = korvane_plot(...)
%
%   Draws G(tau) of the result struct r on a logarithmic lag axis, with
%   error bars of r.Gsem (one standard error) where r has them. Given the fit
%   f of korvane_fit, it draws the column f fitted, marks the lags outside
%   f.lagRange in grey, draws the model over the fitted range, the residuals
%   divided by their errors (f.weightedResiduals) in a panel below (mostly
%   within +-2 for a good fit) and the fitted values with their errors
%   (f.errors, see f.errorMethod), the reduced chi-squared and the model's
%   name in a box beside the plot. Given a global fit (korvane_fit with
%   'Shared', or korvane_fccs's c.fit), it draws every curve's column with
%   its own model line and residuals, and in the box the shared values once
%   and the others curve by curve. Without f it draws column 1 (all columns
%   with 'Column', 'all'), and every column of a result with lifetime
%   filters (each component and their cross-correlations). Of a recorded file (korvane_correlate) the lags
%   below r.instrumentLag, where the detectors' dead time and afterpulsing
%   show instead of the sample, are shaded and drawn in grey, and G's axis
%   is scaled to the lags above them. A fit of another result is refused
%   (korvane:plot:fitMismatch): its source (f.source), its columns and its
%   lags must be r's (and its G, when neither names a source).
%
%   OPTIONS (Name, Value pairs, names in any case)
%     'File'       save the figure as a PNG image in this file as well.
%     'Column'     the columns to draw (a legend names them; for lifetime
%                  filters by the components, r.components, as 'fast' and
%                  'fast x slow'): an index, a label of r.columns or
%                  'all' (default: column 1, or the column f fitted). With
%                  a fit, the fitted column must be among them.
%     'Panels'     which panels to draw: 'correlation', 'residuals',
%                  'trace' (the count rate of each channel against time),
%                  'histogram' (the photon counting histogram of each
%                  channel on a logarithmic axis, beside the Poisson
%                  histogram of the same mean), 'decay' (a T3 file's
%                  micro-time histogram of each detector, korvane_correlate's
%                  r.decay, with its gates or PIE windows shaded: detector
%                  1's in the lower half, detector 2's in the upper; for
%                  lifetime filters the detectors' decays in greys and each
%                  component's pattern times its photons, dashed on
%                  detector 1 and dotted on 2, named in a legend), a cell of several, or
%                  'all' (all but 'decay').
%                  Default: 'correlation', with 'residuals' when f is given.
%                  A residual panel without f stays empty until a fit comes.
%     'Figure'     draw into this existing figure instead of a new one.
%                  When it holds a plot of korvane_plot with the same panels
%                  and columns, only the data of its lines and texts are
%                  replaced: the fast way to refresh a plot while a
%                  measurement runs (korvane_live refreshes its window so).
%     'Area'       [left bottom width height], the part of the figure the
%                  panels fill, in units of the figure's size (default
%                  [0 0 1 1]).
%     'TraceSpan'  seconds: the trace panel shows only the latest span of
%                  the trace (default Inf: all of it).
%
%   EXAMPLES
%     r = korvane_measure(60, 'Segments', 10);
%     korvane_plot(r, 'Column', 'all', 'Panels', 'all');
%     f = korvane_fit(r, '3D');
%     korvane_plot(r, f, 'File', fullfile(tempdir, 'fit.png'));
%
%   The output is the figure's handle. In Octave without a display a new
%   figure is drawn invisibly with the gnuplot toolkit; give File to see it.
%
%   See also KORVANE_FIT, KORVANE_MEASURE, KORVANE_LIVE.

if nargin < 1
  error('korvane:plot:missingInput', ...
    'korvane_plot needs a result struct: korvane_plot(r) or korvane_plot(r, f) with f from korvane_fit');
end
kv.result.check(r, 'fit', 'korvane_plot');
f = [];
args = varargin;
if ~isempty(args) && ~ischar(args{1})
  f = args{1};
  args = args(2:end);
end
if ~isempty(f) && ~(isstruct(f) && numel(f) == 1 && isfield(f, 'model') && isfield(f, 'values') && ...
    (isfield(f, 'lagRange') || isfield(f, 'curves')))
  error('korvane:plot:notFit', ...
    ['korvane_plot: the second input must be one fit from korvane_fit (or one global fit) or an option ' ...
     'name (for several fitted columns, plot each fit: korvane_plot(r, f(2)), or fit them together with ''Shared'')']);
end
if ~isempty(f)
  check_fit_of(r, f);
end
opts = kv.plot.options(r, f, args);

% The layout depends on the panels, the columns and the lags, never on the
% data: a plot of the same key is refreshed in place.
key = sprintf('%s|%s|%d|%d', sprintf('%s,', opts.panels{:}), sprintf('%d,', opts.picked), ...
  numel(r.tau), size(r.G, 2));
layout = [];
if isempty(opts.figure)
  fig = kv.plot.new_figure();
else
  fig = opts.figure;
  layout = getappdata(fig, 'korvane_plot');
  if ~isempty(layout) && (~strcmp(layout.key, key) || ~isequal(layout.area, opts.area) || ...
      ~all(ishandle(layout.axes)))
    delete(layout.axes(ishandle(layout.axes)));
    layout = [];
  end
end
if isempty(layout)
  layout = kv.plot.layout(fig, opts.area, opts.panels, kv.result.column_names(r, opts.picked));
  layout.key = key;
end
layout = kv.plot.update(layout, r, f, opts.picked, opts.traceSpan);
setappdata(fig, 'korvane_plot', layout);

if ~isempty(opts.file)
  % 13 by 7.7 inches: about 1300 by 770 pixels in MATLAB, 940 by 550 in
  % Octave (whose cairo printer draws 72 dots per inch).
  set(fig, 'paperunits', 'inches', 'paperposition', [0 0 13 7.7]);
  if exist('OCTAVE_VERSION', 'builtin') ~= 0
    print(fig, '-dpngcairo', '-r100', opts.file);
  else
    print(fig, '-dpng', '-r100', opts.file);
  end
end
if nargout == 0
  clear fig;
end

function check_fit_of(r, f)
% A fit drawn over a result it was not made of would show a curve and
% residuals that belong to other data: its source, columns and lags (and,
% for a result that names no source, its G) must be r's.
source = kv.result.origin(r);
if isfield(f, 'curves')
  fits = f.curves;
else
  fits = f;
end
for k = 1:numel(fits)
  one = fits(k);
  why = '';
  column = [];
  if isfield(one, 'column') && ischar(one.column)
    column = kv.plot.fitted_column(r, one);
  end
  if isfield(one, 'source') && ischar(one.source) && ~isempty(one.source) && ~isempty(source) && ...
      ~strcmp(one.source, source)
    why = sprintf('it was fitted to %s, r is %s', one.source, source);
  elseif isempty(column)
    why = sprintf('r has no column %s', field_text(one, 'column'));
  elseif ~isfield(one, 'tau') || ~all(ismember(double(one.tau(:)), double(r.tau(:))))
    why = 'its lags are not those of r';
  elseif ~isfield(f, 'curves') && (isempty(source) || ~isfield(one, 'source') || isempty(one.source))
    [~, at] = ismember(double(one.tau(:)), double(r.tau(:)));
    G = double(r.G(at, column(1)));
    if ~isfield(one, 'G') || numel(one.G) ~= numel(G) || any(abs(double(one.G(:)) - G) > 1e-12 * max(abs(G), 1))
      why = sprintf('its G is not that of r''s column %s', one.column);
    end
  end
  if ~isempty(why)
    error('korvane:plot:fitMismatch', ...
      ['korvane_plot: the fit was not made of this result (%s): draw a fit over the result it was ' ...
       'fitted to, korvane_plot(r, korvane_fit(r, ...))'], why);
  end
end

function text = field_text(s, name)
text = '?';
if isfield(s, name) && ischar(s.(name))
  text = s.(name);
end
