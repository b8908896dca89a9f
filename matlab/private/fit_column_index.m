function picked = fit_column_index(r, value)
%FIT_COLUMN_INDEX  The columns of r.G that value names: an index, a label of
%   r.columns, or 'all'; [] when value names none (the caller refuses it).
labels = {};
if isfield(r, 'columns') && iscell(r.columns)
  labels = r.columns;
end
columnCount = size(r.G, 2);
picked = [];
if ischar(value) && strcmpi(value, 'all')
  picked = 1:columnCount;
elseif ischar(value) && any(strcmp(labels, value))
  picked = find(strcmp(labels, value), 1);
elseif isnumeric(value) && isscalar(value) && value == round(value) && value >= 1 && value <= columnCount
  picked = double(value);
end
