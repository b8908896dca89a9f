function value = lag_range(value)
%LAG_RANGE  A checked LagRange of korvane_live: [first last] in seconds,
%   0 < first < last (last Inf: up to the longest lag measured), the lags
%   the window plots and fits; korvane:live:badLagRange otherwise.
ok = isnumeric(value) && isreal(value) && numel(value) == 2 && ~any(isnan(value(:))) && ...
  value(1) > 0 && isfinite(value(1)) && value(2) > value(1);
if ~ok
  error('korvane:live:badLagRange', ...
    ['korvane_live: LagRange must be [first last] in seconds with 0 < first < last, e.g. [1e-6 1] ' ...
     '(Inf as last: up to the longest lag).']);
end
value = double(value(:)');
