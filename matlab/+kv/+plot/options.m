function opts = options(r, f, args)
%OPTIONS  The checked options of korvane_plot: the PNG file ('' for
%   none), the columns of r to draw, the panels, the figure to draw into
%   ([] for a new one), the area of it and the span of the trace shown.
fitted = [];
curves = f;
if ~isempty(f) && isfield(f, 'curves')
  curves = f.curves;   % a global fit: every curve over its column
end
for k = 1:numel(curves)
  column = kv.plot.fitted_column(r, curves(k));
  if isempty(column)
    error('korvane:plot:notFit', ...
      'korvane_plot: the fit''s column %s is not in r; pass the result struct that was fitted', curves(k).column);
  end
  fitted(end + 1) = column; %#ok<AGROW>
end
if numel(unique(fitted)) < numel(fitted)
  error('korvane:plot:notFit', ...
    ['korvane_plot: this global fit is of one column of several results: plot each result with its own ' ...
     'curve, korvane_plot(r(k), g.curves(k))']);
end
picked = 1;
if isfield(r, 'components') && ~isempty(r.components)
  % Lifetime filters: the components' curves and their cross-correlations
  % are the result, none of them more than the others.
  picked = 1:size(r.G, 2);
end
panels = {'correlation'};
if ~isempty(f)
  picked = fitted;
  panels = {'correlation', 'residuals'};
end
bad = @(text) {'korvane:plot:badValue', ['korvane_plot: ' text]};
table = {
  'File', '', @(value) ischar(value) && ~isempty(value) && size(value, 1) == 1, ...
    bad('File must be the name of a PNG file, e.g. ''fit.png'''), [], ''
  'Column', picked, @(value) ~isempty(kv.fit.column_index(r, value)), ...
    bad(sprintf('Column must be an index from 1 to %d, a label of r.columns or ''all''', size(r.G, 2))), ...
    @(value) kv.fit.column_index(r, value), 'picked'
  'Panels', panels, @(value) true, {}, @panel_names, ''
  'Figure', [], @(value) isscalar(value) && ishandle(value) && strcmp(get(value, 'type'), 'figure'), ...
    bad('Figure must be the handle of an open figure, e.g. gcf'), [], ''
  'Area', [0 0 1 1], @(value) isnumeric(value) && numel(value) == 4 && all(isfinite(value)) && all(value(:) >= 0) && ...
      all(value(3:4) > 0) && value(1) + value(3) <= 1 && value(2) + value(4) <= 1, ...
    bad('Area must be [left bottom width height] within the figure, in parts of its size, e.g. [0 0 1 1]'), ...
    @(value) double(value(:)'), ''
  'TraceSpan', Inf, @(value) isnumeric(value) && isscalar(value) && value > 0, ...
    bad('TraceSpan must be a number of seconds above 0, or Inf'), @double, ''
};
refusals = kv.options.area_refusals('korvane_plot', ...
  'korvane_plot: options come in Name, Value pairs, e.g. ''File'', ''fit.png''', ...
  'File, Column, Panels, Figure, Area and TraceSpan');
opts = kv.options.parse(table, args, refusals);
if ~isempty(fitted) && ~all(ismember(fitted, opts.picked))
  error('korvane:plot:badValue', 'korvane_plot: Column must include the fitted columns (%s)', ...
    strjoin(r.columns(fitted), ', '));
end


function panels = panel_names(value)
% 'decay' (a T3 file's micro times) only when named.
known = {'correlation', 'residuals', 'trace', 'histogram', 'decay'};
if ischar(value) && strcmpi(value, 'all')
  panels = known(1:4);
  return;
end
if ischar(value)
  value = {value};
end
ok = iscell(value) && ~isempty(value) && all(cellfun(@ischar, value(:)'));
if ok
  value = lower(value(:)');
  ok = all(ismember(value, known));
end
if ~ok
  error('korvane:plot:badValue', ...
    'korvane_plot: Panels must be ''all'' or one or a cell of ''correlation'', ''residuals'', ''trace'', ''histogram'', ''decay''');
end
% Drawn in a fixed order, whatever order they were named in.
panels = known(ismember(known, value));
