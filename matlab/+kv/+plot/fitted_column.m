function column = fitted_column(r, f)
%FITTED_COLUMN  The index in r.G of the column fit f was made of ([]
%   when r has no such column): f.column is its label or, for a result of
%   lifetime filters, its components' names (kv.result.column_names).
column = [];
if isfield(r, 'columns') && iscell(r.columns)
  column = find(strcmp(r.columns, f.column), 1);
end
if isempty(column) && isfield(r, 'G')
  % A fit of a result of lifetime filters names the column's components.
  column = find(strcmp(kv.result.column_names(r, 1:size(r.G, 2)), f.column), 1);
end
if isempty(column)
  column = sscanf(f.column, 'column %d');
end
if ~isempty(column) && column(1) > size(r.G, 2)
  column = [];
end
