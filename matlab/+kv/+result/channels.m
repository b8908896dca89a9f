function [a, b] = channels(columns, c)
%CHANNELS  The channels of column c of a result: a direct, b delayed (1
%   or 2). columns is the result's r.columns (or the result itself); its
%   label is looked up among those kv.device.facts' mode table gives the
%   channel pairs, so a label means what the table means by it. Channel 1
%   for both when there is no such label (a struct of G alone).
if isstruct(columns)
  if isfield(columns, 'columns')
    columns = columns.columns;
  else
    columns = {};
  end
end
a = 1;
b = 1;
if ~iscell(columns) || numel(columns) < c || ~ischar(columns{c})
  return;
end
device = kv.device.facts();
pairs = zeros(0, 2);
for m = 1:numel(device.modes)
  pairs = [pairs; device.modes(m).channels.auto; device.modes(m).channels.cross]; %#ok<AGROW>
end
match = find(strcmp(columns{c}, kv.result.label_of(pairs)), 1);
if ~isempty(match)
  a = pairs(match, 1);
  b = pairs(match, 2);
end
