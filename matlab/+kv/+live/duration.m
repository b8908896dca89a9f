function value = duration(value)
%DURATION  A checked Duration of korvane_live: [] for none (until
%   Stop), else seconds from above 0 to 1e6; korvane:badDuration otherwise.
if isempty(value) && (isnumeric(value) || ischar(value))
  value = [];
  return;
end
if ~(isnumeric(value) && isscalar(value) && isreal(value) && isfinite(value) && value > 0 && value <= 1e6)
  error('korvane:badDuration', ...
    'korvane_live: Duration must be a number of seconds from above 0 to 1e6, or [] to measure until Stop.');
end
value = double(value);
