function labels = column_labels(r, picked)
%COLUMN_LABELS  The labels of the columns picked: r.columns, or
%   'column N' for a result without labels.
labels = cell(1, numel(picked));
for n = 1:numel(picked)
  labels{n} = sprintf('column %d', picked(n));
  if isfield(r, 'columns') && iscell(r.columns) && numel(r.columns) >= picked(n)
    labels{n} = r.columns{picked(n)};
  end
end
