function opts = calibrate_options(args)
%CALIBRATE_OPTIONS  The checked Name, Value options of korvane_calibrate;
%   Column, LagRange, Background, Weights and Jackknife go on to korvane_fit
%   (opts.fitOptions).
bad = @(what) {'korvane:calibrate:badValue', ['korvane_calibrate: %s must be ' what]};
table = {
  'Temperature', 25, @(value) isnumeric(value) && isscalar(value) && isfinite(value) && value >= 0 && value <= 100, ...
    bad('the sample''s temperature in degrees C, from 0 to 100'), @double
  'Viscosity', [], @(value) isnumeric(value) && isscalar(value) && isfinite(value) && value > 0, ...
    bad('the solvent''s viscosity in Pa s, e.g. 8.9e-4 for water at 25 C'), @double
  'Model', '3D', @(value) ischar(value) && any(strcmpi(strrep(value, ' ', ''), {'3D', '3D+T'})), bad('''3D'' or ''3D+T'''), []
  'Column', [], 'pass', {}, []
  'LagRange', [], 'pass', {}, []
  'Background', [], 'pass', {}, []
  'Weights', [], 'pass', {}, []
  'Jackknife', [], 'pass', {}, []
};
refusals = kv.options.area_refusals('korvane_calibrate', ...
  'korvane_calibrate: options come in Name, Value pairs after D, e.g. ''Temperature'', 22', ...
  'Temperature, Viscosity, Model, Column, LagRange, Background, Weights, Jackknife');
[opts, ~, passed] = kv.options.parse(table, args, refusals);
opts.fitOptions = passed;
