function [D, dye, source, viscosity] = calibrate_diffusion(given, celsius, viscosity)
%CALIBRATE_DIFFUSION  The diffusion coefficient korvane_calibrate uses: a
%   number as given, or a reference dye's published value carried from its
%   temperature to celsius and the viscosity (water's when empty) by the
%   Stokes-Einstein relation. viscosity comes back NaN for a number.
dyes = {
  'rhodamine 6G',  4.14e-10, 25.0, 'Petrasek Z, Schwille P, Biophys. J. 94 (2008) 1437-1448'
  'alexa 488',     4.35e-10, 22.5, 'Petrasek Z, Schwille P, Biophys. J. 94 (2008) 1437-1448'
  'rhodamine 110', 4.4e-10,  25.0, 'Gendron P-O, Avaltroni F, Wilkinson KJ, J. Fluoresc. 18 (2008) 1093-1101'
};
if isnumeric(given)
  if ~isscalar(given) || ~isreal(given) || ~isfinite(given) || given <= 0
    error('korvane:calibrate:badValue', ...
      'korvane_calibrate: D must be the dye''s diffusion coefficient in m^2/s, e.g. 4.14e-10, or a dye''s name');
  end
  if given > 1e-8 || given < 1e-15
    % Water's own molecules diffuse at 2.3e-9 m^2/s, a large protein at
    % about 5e-11, a lipid in a membrane at about 1e-12.
    error('korvane:calibrate:badValue', ...
      ['korvane_calibrate: D = %g is no diffusion coefficient in m^2/s (molecules in a liquid or a ' ...
       'membrane: 1e-15 to 1e-8 m^2/s); pass D in m^2/s: %g um^2/s is %g m^2/s'], given, given, given * 1e-12);
  end
  D = double(given);
  dye = '';
  source = 'given';
  viscosity = NaN;
  return;
end
known = [];
if ischar(given) && size(given, 1) == 1
  known = find(strcmpi(strrep(given, ' ', ''), strrep(dyes(:, 1), ' ', '')), 1);
end
if isempty(known)
  error('korvane:calibrate:unknownDye', ...
    'korvane_calibrate: ''%s'' is not a reference dye; the dyes are%s, or pass D in m^2/s', ...
    describe(given), sprintf(' ''%s''', dyes{:, 1}));
end
[dye, reference, referenceCelsius, source] = dyes{known, :};
if isempty(viscosity)
  viscosity = water_viscosity(celsius);
end
kelvin = 273.15;
D = reference * (celsius + kelvin) / (referenceCelsius + kelvin) * water_viscosity(referenceCelsius) / viscosity;

function eta = water_viscosity(celsius)
% Pa s; a Vogel-type fit, within 1 % of the tabulated values from 10 to 40 C.
eta = 2.414e-5 * 10 ^ (247.8 / (celsius + 273.15 - 140));

function text = describe(given)
if ischar(given) && size(given, 1) == 1
  text = given;
else
  text = ['a ' class(given)];
end
