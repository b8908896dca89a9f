function index = column_index(column, columns)
%COLUMN_INDEX  The index among columns (labels) of FitColumn `column`, an
%   index or a label: an index beyond the mode's columns is its last, a
%   label it lacks its first.
if ischar(column)
  index = find(strcmp(columns, column), 1);
  if isempty(index)
    index = 1;
  end
else
  index = min(column, numel(columns));
end
