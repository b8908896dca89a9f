function columns = fit_column_index(r, value)
%FIT_COLUMN_INDEX  The columns of r.G that value names: an index, a label of
%   r.columns, or 'all'; [] when value names none (the caller refuses it).
labels = {};
if isfield(r, 'columns') && iscell(r.columns)
  labels = r.columns;
end
count = size(r.G, 2);
columns = [];
if ischar(value) && strcmpi(value, 'all')
  columns = 1:count;
elseif ischar(value) && any(strcmp(labels, value))
  columns = find(strcmp(labels, value), 1);
elseif isnumeric(value) && isscalar(value) && value == round(value) && value >= 1 && value <= count
  columns = double(value);
end
