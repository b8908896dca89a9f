function labels = column_labels(r, picked)
%COLUMN_LABELS  The labels of the columns picked, as korvane_plot's
%   legends show them: kv.result.column_names (r.columns, or a result of
%   lifetime filters' component names, as 'fast' and 'fast x slow').
labels = kv.result.column_names(r, picked);
