function opts = fccs_options(args)
%FCCS_OPTIONS  The checked Name, Value options of korvane_fccs, with defaults;
%   LagRange, Free, Fixed and Jackknife go on to korvane_fit as they are.
opts = struct('model', '3D', 'background', [0 0], 'crosstalk', 0, 'greenOnly', [], 'diffusion', 'curve', 'fitOptions', {{}});
if mod(numel(args), 2) ~= 0
  error('korvane:fccs:badOption', ...
    'korvane_fccs: options come in Name, Value pairs after the result, e.g. ''Crosstalk'', 0.05');
end
crosstalkGiven = false;
for n = 1:2:numel(args)
  name = args{n};
  value = args{n + 1};
  if ~ischar(name) || size(name, 1) ~= 1
    error('korvane:fccs:badOption', 'korvane_fccs: option %d is not a name: pass Name, Value pairs', (n + 1) / 2);
  end
  switch lower(name)
    case 'model'
      if ~ischar(value) || ~any(strcmpi(strrep(value, ' ', ''), {'3D', '3D+T'}))
        refuse(name, '''3D'' or ''3D+T''');
      end
      opts.model = value;
    case 'background'
      if ~isnumeric(value) || ~any(numel(value) == [1 2]) || ~all(isfinite(value)) || any(value < 0)
        refuse(name, 'the background count rate of each detector, [B1 B2] in counts/s (or one value for both), >= 0');
      end
      opts.background = double(value(:)') .* [1 1];
    case 'crosstalk'
      if ~isnumeric(value) || ~isscalar(value) || ~isfinite(value) || value < 0 || value >= 1
        refuse(name, 'the green label''s share on detector 2, from 0 up to (not including) 1');
      end
      opts.crosstalk = double(value);
      crosstalkGiven = true;
    case 'greenonly'
      opts.greenOnly = value;
    case 'diffusion'
      if ~ischar(value) || ~any(strcmpi(value, {'curve', 'kind'}))
        refuse(name, '''curve'' (one diffusion time per curve) or ''kind'' (one per kind of molecule)');
      end
      opts.diffusion = lower(value);
    case {'lagrange', 'free', 'fixed', 'jackknife'}
      opts.fitOptions = [opts.fitOptions {name, value}];
    otherwise
      error('korvane:fccs:unknownOption', ...
        ['korvane_fccs: unknown option ''%s''; the options are Model, Background, Crosstalk, GreenOnly, ' ...
         'Diffusion, LagRange, Free, Fixed, Jackknife'], name);
  end
end
if crosstalkGiven && ~isempty(opts.greenOnly)
  error('korvane:fccs:badOption', ...
    'korvane_fccs: pass Crosstalk or GreenOnly, not both: GreenOnly measures the crosstalk');
end

function refuse(name, what)
error('korvane:fccs:badValue', 'korvane_fccs: %s must be %s', name, what);
