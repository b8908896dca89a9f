function labels = column_names(r, picked)
%COLUMN_NAMES  What the columns picked are called where a person reads
%   them (titles, legends, a fit's f.column): r.columns, or 'column N' for
%   a result without labels. A result of lifetime filters
%   (korvane_correlate's r.components) names its components instead:
%   channel k is component k, so ch1xch1 is 'fast', ch1xch2 'fast x slow'.
labels = cell(1, numel(picked));
names = {};
if isfield(r, 'components') && iscellstr(r.components) && numel(r.components) >= 2
  names = r.components(1:2);
end
for n = 1:numel(picked)
  labels{n} = sprintf('column %d', picked(n));
  if isfield(r, 'columns') && iscell(r.columns) && numel(r.columns) >= picked(n)
    labels{n} = r.columns{picked(n)};
    channels = regexp(labels{n}, '^ch([12])xch([12])$', 'tokens', 'once');
    if ~isempty(names) && ~isempty(channels)
      a = names{str2double(channels{1})};
      b = names{str2double(channels{2})};
      if strcmp(channels{1}, channels{2})
        labels{n} = a;
      else
        labels{n} = [a ' x ' b];
      end
    end
  end
end
