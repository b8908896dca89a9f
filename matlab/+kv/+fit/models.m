function spec = models(model)
%MODELS  The description of one fit model, from its name.
%   spec = kv.fit.models('3D+T') parses a model name: one to three diffusion
%   components '3D' or '2D' joined by '+', an optional '+T' (dark state) at
%   the end and an optional word 'anomalous' (one exponent alpha for every
%   component). spec holds the canonical name, the components' dimensions,
%   the parameter names in order, their default bounds, which are fixed by
%   default, which are fitted on a logarithmic scale (the positive scale
%   parameters) and, in spec.at.<name>, each one's place in that order. Refuses an unknown name with korvane:fit:unknownModel.
known = ['''3D'', ''2D'', ''3D+T'', ''2D+T'', ''3D+3D'', ''2D+2D'', ''3D+2D'', ' ...
  '''3D+3D+T'', ''3D+3D+3D'', ''anomalous 3D'', ''anomalous 2D+T'', ...'];
if ~ischar(model) || isempty(model) || size(model, 1) ~= 1
  error('korvane:fit:unknownModel', ...
    'korvane_fit: the model must be a name such as %s', known);
end
name = lower(strtrim(model));
anomalous = ~isempty(strfind(name, 'anomalous'));
name = strrep(name, 'anomalous', '');
name = strrep(name, ' ', '');
parts = regexp(name, '\+', 'split');
triplet = ~isempty(parts) && strcmp(parts{end}, 't');
if triplet
  parts = parts(1:end - 1);
end
dims = zeros(1, numel(parts));
for n = 1:numel(parts)
  if strcmp(parts{n}, '3d')
    dims(n) = 3;
  elseif strcmp(parts{n}, '2d')
    dims(n) = 2;
  else
    dims = [];
    break;
  end
end
if isempty(dims) || numel(dims) > 3
  error('korvane:fit:unknownModel', ...
    'korvane_fit: unknown model ''%s''; pass one of %s (up to three components)', model, known);
end

names = {'N', 'tauD'};
for n = 2:numel(dims)
  names{end + 1} = sprintf('tauD%d', n); %#ok<AGROW>
end
if any(dims == 3)
  names{end + 1} = 'kappa';
end
if numel(dims) >= 2
  names{end + 1} = 'fraction';
end
if numel(dims) == 3
  names{end + 1} = 'fraction3';
end
if anomalous
  names{end + 1} = 'alpha';
end
if triplet
  names = [names {'T', 'tauT'}];
end
names{end + 1} = 'Ginf';

parameterCount = numel(names);
lowerBound = zeros(1, parameterCount);
upperBound = inf(1, parameterCount);
logScale = false(1, parameterCount);
fixedByDefault = false(1, parameterCount);
defaultValue = nan(1, parameterCount);   % NaN: the start comes from the data
for k = 1:parameterCount
  switch names{k}
    case {'N', 'tauD', 'tauD2', 'tauD3', 'tauT'}
      logScale(k) = true;
    case 'kappa'
      logScale(k) = true;
      fixedByDefault(k) = true;
      defaultValue(k) = 5;
    case {'fraction', 'fraction3'}
      upperBound(k) = 1;
    case 'alpha'
      lowerBound(k) = 0.1;
      upperBound(k) = 2;
      defaultValue(k) = 1;
    case 'T'
      upperBound(k) = 0.999;
    case 'Ginf'
      lowerBound(k) = -inf;
      fixedByDefault(k) = true;
      defaultValue(k) = 1;
  end
end

labels = {'2D', '3D'};
canonical = sprintf('+%s', labels{dims - 1});
canonical = canonical(2:end);
if triplet
  canonical = [canonical '+T'];
end
if anomalous
  canonical = ['anomalous ' canonical];
end
at = struct();
for k = 1:parameterCount
  at.(names{k}) = k;
end
spec = struct('name', canonical, 'at', at, 'dims', dims, 'anomalous', anomalous, ...
  'triplet', triplet, 'names', {names}, 'lower', lowerBound, 'upper', upperBound, ...
  'logScale', logScale, 'fixedByDefault', fixedByDefault, 'defaultValue', defaultValue);
