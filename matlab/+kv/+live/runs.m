function value = runs(value)
%RUNS  A checked Runs of korvane_live: a whole number of measurements from
%   1 to 1000; korvane:live:badRuns otherwise.
if ~(isnumeric(value) && isscalar(value) && isreal(value) && value >= 1 && value <= 1000 && value == round(value))
  error('korvane:live:badRuns', ...
    'korvane_live: Runs must be a whole number of measurements from 1 to 1000, for example 5.');
end
value = double(value);
