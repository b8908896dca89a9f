function value = fit_column(value)
%FIT_COLUMN  A checked FitColumn of korvane_live: the index of the column
%   fitted (1 to 4; a mode with fewer columns fits its last), or its label
%   such as 'ch2xch2'; korvane:live:badFitColumn otherwise.
if ischar(value) && ~isempty(regexp(value, '^ch[12]xch[12]$', 'once'))
  return;
end
if ~(isnumeric(value) && isscalar(value) && isreal(value) && value >= 1 && value <= 4 && value == round(value))
  error('korvane:live:badFitColumn', ...
    'korvane_live: FitColumn must be a column''s index from 1 to 4 or its label, such as ''ch1xch2''.');
end
value = double(value);
