function [a, b] = channels(r, c)
%CHANNELS  The detectors of column c: a direct, b delayed, from its label
%   'chAxchB' in r.columns (detector 1 for both when there is no label).
a = 1;
b = 1;
if isfield(r, 'columns') && iscell(r.columns) && numel(r.columns) >= c && ischar(r.columns{c})
  tokens = regexp(r.columns{c}, 'ch([12]).*ch([12])', 'tokens', 'once');
  if numel(tokens) == 2
    a = str2double(tokens{1});
    b = str2double(tokens{2});
  end
end
