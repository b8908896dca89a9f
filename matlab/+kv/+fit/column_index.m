function picked = column_index(r, value)
%COLUMN_INDEX  The columns of r.G that value names: an index or a
%   vector of them, a label of r.columns or a cell of labels, or 'all'; []
%   when value names none (the caller refuses it). A result of lifetime
%   filters' components' names ('fast', 'fast x slow') name columns too.
labels = {};
if isfield(r, 'columns') && iscell(r.columns)
  labels = r.columns;
end
columnCount = size(r.G, 2);
% A result of lifetime filters: its components' names pick columns too.
names = kv.result.column_names(r, 1:columnCount);
if ischar(value) && ~any(strcmp(labels, value)) && any(strcmp(names, value))
  value = find(strcmp(names, value), 1);
elseif iscellstr(value) && ~all(ismember(value, labels)) && all(ismember(value, [labels names]))
  for k = 1:numel(value)
    if ~any(strcmp(labels, value{k}))
      value{k} = labels{find(strcmp(names, value{k}), 1)};
    end
  end
end
picked = [];
if ischar(value) && strcmpi(value, 'all')
  picked = 1:columnCount;
elseif ischar(value) && any(strcmp(labels, value))
  picked = find(strcmp(labels, value), 1);
elseif isnumeric(value) && isvector(value) && all(value == round(value)) && all(value >= 1) && ...
    all(value <= columnCount) && numel(unique(value)) == numel(value)
  picked = double(value(:)');
elseif iscellstr(value) && ~isempty(value) && all(ismember(value, labels))
  for k = 1:numel(value)
    picked(k) = find(strcmp(labels, value{k}), 1); %#ok<AGROW>
  end
end
