function opts = calibrate_options(args)
%CALIBRATE_OPTIONS  The checked Name, Value options of korvane_calibrate;
%   Column, LagRange, Background, Weights and Jackknife go on to korvane_fit.
opts = struct('temperature', 25, 'viscosity', [], 'model', '3D', 'fitOptions', {{}});
if mod(numel(args), 2) ~= 0
  error('korvane:calibrate:badOption', ...
    'korvane_calibrate: options come in Name, Value pairs after D, e.g. ''Temperature'', 22');
end
for n = 1:2:numel(args)
  name = args{n};
  value = args{n + 1};
  if ~ischar(name) || size(name, 1) ~= 1
    error('korvane:calibrate:badOption', ...
      'korvane_calibrate: option %d is not a name: pass Name, Value pairs', (n + 1) / 2);
  end
  switch lower(name)
    case 'temperature'
      if ~isnumeric(value) || ~isscalar(value) || ~isfinite(value) || value < 0 || value > 100
        refuse(name, 'the sample''s temperature in degrees C, from 0 to 100');
      end
      opts.temperature = double(value);
    case 'viscosity'
      if ~isnumeric(value) || ~isscalar(value) || ~isfinite(value) || value <= 0
        refuse(name, 'the solvent''s viscosity in Pa s, e.g. 8.9e-4 for water at 25 C');
      end
      opts.viscosity = double(value);
    case 'model'
      if ~ischar(value) || ~any(strcmpi(strrep(value, ' ', ''), {'3D', '3D+T'}))
        refuse(name, '''3D'' or ''3D+T''');
      end
      opts.model = value;
    case {'column', 'lagrange', 'background', 'weights', 'jackknife'}
      opts.fitOptions = [opts.fitOptions {name, value}];
    otherwise
      error('korvane:calibrate:unknownOption', ...
        ['korvane_calibrate: unknown option ''%s''; the options are Temperature, Viscosity, Model, Column, ' ...
         'LagRange, Background, Weights, Jackknife'], name);
  end
end

function refuse(name, what)
error('korvane:calibrate:badValue', 'korvane_calibrate: %s must be %s', name, what);
