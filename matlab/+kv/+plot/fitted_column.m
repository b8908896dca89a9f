function column = fitted_column(r, f)
%FITTED_COLUMN  The index in r.G of the column fit f was made of ([]
%   when r has no such column).
column = [];
if isfield(r, 'columns') && iscell(r.columns)
  column = find(strcmp(r.columns, f.column), 1);
end
if isempty(column)
  column = sscanf(f.column, 'column %d');
end
if ~isempty(column) && column(1) > size(r.G, 2)
  column = [];
end
