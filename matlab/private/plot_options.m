function [file, picked] = plot_options(r, f, args)
%PLOT_OPTIONS  The checked options of korvane_plot: the PNG file ('' for
%   none) and the columns of r to draw (the fitted one when f is given).
file = '';
picked = 1;
if ~isempty(f)
  picked = [];
  if isfield(r, 'columns') && iscell(r.columns)
    picked = find(strcmp(r.columns, f.column), 1);
  end
  if isempty(picked)
    picked = sscanf(f.column, 'column %d');
  end
end
if mod(numel(args), 2) ~= 0
  error('korvane:plot:badOption', 'korvane_plot: options come in Name, Value pairs, e.g. ''File'', ''fit.png''');
end
for n = 1:2:numel(args)
  name = args{n};
  value = args{n + 1};
  if ~ischar(name)
    error('korvane:plot:badOption', 'korvane_plot: option %d is not a name: pass Name, Value pairs', (n + 1) / 2);
  end
  switch lower(name)
    case 'file'
      if ~ischar(value) || isempty(value) || size(value, 1) ~= 1
        error('korvane:plot:badValue', 'korvane_plot: File must be the name of a PNG file, e.g. ''fit.png''');
      end
      file = value;
    case 'column'
      if ~isempty(f)
        error('korvane:plot:badOption', ...
          'korvane_plot: Column is for plots without a fit; a fit draws its own column (f.column)');
      end
      picked = fit_column_index(r, value);
      if isempty(picked)
        error('korvane:plot:badValue', ...
          'korvane_plot: Column must be an index from 1 to %d, a label of r.columns or ''all''', size(r.G, 2));
      end
    otherwise
      error('korvane:plot:unknownOption', 'korvane_plot: unknown option ''%s''; the options are File and Column', name);
  end
end
if isempty(picked) || picked(1) > size(r.G, 2)
  error('korvane:plot:notFit', 'korvane_plot: the fit''s column %s is not in r; pass the result struct that was fitted', f.column);
end
