function cal = korvane_calibrate(r, D, varargin)
%KORVANE_CALIBRATE  The size of the focus, from a dye of known diffusion coefficient.
%
%   cal = korvane_calibrate(r, D)
%   cal = korvane_calibrate(r, dye)
%   cal = korvane_calibrate(r, D or dye, Name, Value, ...)
%
%   Fits a measurement r of a reference dye with korvane_fit's 3D model,
%   kappa free, and turns its diffusion time tauD and structure parameter
%   kappa into the focus's 1/e^2 radius w0, its half height z0 and its
%   effective volume, with jackknife errors over the segments:
%
%     w0 = sqrt(4 D tauD),  z0 = kappa w0,  Veff = pi^(3/2) w0^2 z0
%
%   D is the dye's diffusion coefficient (m^2/s, from 1e-15 to 1e-8: a
%   value outside is refused, as D in other units would be) at the
%   temperature and in the solvent of the measurement, or the name of a reference dye below,
%   whose published value is carried to the measurement's temperature and
%   viscosity by the Stokes-Einstein relation, D ~ T / eta:
%
%     D(T) = D_ref * (T / T_ref) * eta_water(T_ref) / eta(T)   (T in kelvin)
%
%   with water's viscosity eta_water(T) = 2.414e-5 Pa s * 10^(247.8 K /
%   (T - 140 K)) (within 1 % of the tabulated values from 10 to 40 degrees C).
%
%   REFERENCE DYES (in water; names in any case)
%
%     'rhodamine 6G'   4.14e-10 m^2/s at 25.0 C  Petrasek Z, Schwille P,
%                      Biophys. J. 94 (2008) 1437-1448
%     'alexa 488'      4.35e-10 m^2/s at 22.5 C  Petrasek Z, Schwille P,
%                      Biophys. J. 94 (2008) 1437-1448
%     'rhodamine 110'  4.4e-10 m^2/s at 25.0 C   Gendron P-O, Avaltroni F,
%                      Wilkinson KJ, J. Fluoresc. 18 (2008) 1093-1101
%
%   OPTIONS (Name, Value pairs; names in any case)
%
%     'Temperature'  the sample's temperature in degrees C (default 25).
%     'Viscosity'    the solvent's viscosity at that temperature in Pa s
%                    (default: water's, from the formula above); used only
%                    with a dye's name.
%     'Model'        '3D' (default) or '3D+T' for a dye with a visible dark
%                    state (triplet).
%     'Column', 'LagRange', 'Background', 'Weights', 'Jackknife'  as
%                    korvane_fit takes them.
%
%   OUTPUT
%
%     cal.values.<name>, cal.errors.<name>  focusRadius (w0, m),
%                    focusHeight (z0, m), kappa, volume (m^3; 1 fL is
%                    1e-18 m^3) and tauD (s) of the fit
%     cal.fitOptions {'FocusRadius', w0, 'FocusHeight', z0, 'Fixed',
%                    struct('kappa', kappa)}: for later fits, which then
%                    report D and the concentration:
%                    f = korvane_fit(r2, '3D', cal.fitOptions{:})
%     cal.D          the diffusion coefficient used (m^2/s);  cal.dye, its
%                    name ('' for a number), cal.source, cal.temperature
%                    (C), cal.viscosity (Pa s, NaN for a number)
%     cal.limits    where the curve does not determine kappa (a warning,
%                    korvane:calibrate:kappaUndetermined, says so): the
%                    95 % bounds [lower upper] of kappa, focusHeight and
%                    volume, whose values and errors are then NaN, and
%                    cal.fitOptions holds the radius alone; else empty
%     cal.errorMethod, cal.fit  the fit's
%   The errors come from the fit alone: D is taken as exact (published
%   values carry about 1 to 3 %, which adds to w0's error half of it).
%
%   EXAMPLE
%
%     r = korvane_measure(60, 'Segments', 10);      % a rhodamine 6G solution
%     cal = korvane_calibrate(r, 'rhodamine 6G', 'Temperature', 22);
%     f = korvane_fit(korvane_measure(60, 'Segments', 10), '3D', cal.fitOptions{:});
%     fprintf('D = %.3g m^2/s, c = %.3g nM\n', f.values.D, 1e9 * f.values.concentration);
%
%   See also KORVANE_FIT, KORVANE_FCCS.

if nargin < 2
  error('korvane:calibrate:missingInput', ...
    ['korvane_calibrate needs a measurement of a reference dye and its diffusion coefficient or name, ' ...
     'e.g. cal = korvane_calibrate(r, ''rhodamine 6G'')']);
end
kv.result.check(r, 'fit', 'korvane_calibrate');
opts = kv.fit.calibrate_options(varargin);
[Dused, dye, source, viscosity] = kv.fit.calibrate_diffusion(D, opts.temperature, opts.viscosity);
fitArgs = [{'Free', {'kappa'}, 'Shared', {}} opts.fitOptions];
g = korvane_fit(r, opts.model, fitArgs{:});
fit = g.curves(1);
focus = @(tauD, kappa) focus_of(Dused, tauD, kappa);
values = focus(fit.values.tauD, fit.values.kappa);
check_radius(values.focusRadius, Dused, fit.values.tauD);
if isfield(g.replicas, 'tauD')
  errors = kv.fit.replica_errors(@(n) focus(g.replicas.tauD(n), g.replicas.kappa(n)), size(g.replicas.tauD, 1));
else
  % From the fit's errors of tauD and kappa, taken as independent.
  relTau = fit.errors.tauD / fit.values.tauD;
  relKappa = fit.errors.kappa / fit.values.kappa;
  errors.focusRadius = values.focusRadius * relTau / 2;
  errors.focusHeight = values.focusHeight * hypot(relTau / 2, relKappa);
  errors.kappa = fit.errors.kappa;
  errors.volume = values.volume * hypot(3 * relTau / 2, relKappa);
  errors.tauD = fit.errors.tauD;
end
fitOptions = {'FocusRadius', values.focusRadius, 'FocusHeight', values.focusHeight, ...
  'Fixed', struct('kappa', values.kappa)};
limits = struct();
if isfield(fit.limits, 'kappa')
  % The curve does not determine kappa (a focus so long that the shape no
  % longer depends on it, or noise): no value for kappa, z0 and the
  % volume, only the bounds the profile of chi^2 sets.
  bound = fit.limits.kappa;
  w0 = values.focusRadius;
  limits = struct('kappa', bound, 'focusHeight', bound * w0, 'volume', pi^1.5 * w0^3 * bound);
  for name = {'kappa', 'focusHeight', 'volume'}
    values.(name{1}) = NaN;
    errors.(name{1}) = NaN;
  end
  fitOptions = {'FocusRadius', w0};
  warning('korvane:calibrate:kappaUndetermined', ...
    ['korvane_calibrate: the curve does not determine kappa: only %.3g < kappa < %.3g (95 %%), so the ' ...
     'focus''s height and volume are unknown (NaN; cal.limits holds their bounds) and cal.fitOptions ' ...
     'gives the radius alone; measure longer, or fix kappa at a value measured otherwise'], bound);
end
cal = struct('values', values, 'errors', errors, 'limits', limits, ...
  'fitOptions', {fitOptions}, 'D', Dused, 'dye', dye, 'source', source, ...
  'temperature', opts.temperature, 'viscosity', viscosity, 'errorMethod', g.errorMethod, 'fit', fit);

function check_radius(w0, D, tauD)
% A confocal focus is a few hundred nanometres wide; far outside that, D
% or the measurement is not what it was taken for.
if ~(w0 >= 50e-9 && w0 <= 5e-6)
  warning('korvane:calibrate:implausibleFocus', ...
    ['korvane_calibrate: D = %.3g m^2/s and tauD = %.3g s give a focus radius of %.3g m, outside the ' ...
     '50 nm to 5 um of a confocal focus: check that D is in m^2/s and that r measures the dye'], D, tauD, w0);
end

function v = focus_of(D, tauD, kappa)
w0 = sqrt(4 * D * tauD);
z0 = kappa * w0;
v = struct('focusRadius', w0, 'focusHeight', z0, 'kappa', kappa, 'volume', pi^1.5 * w0^2 * z0, 'tauD', tauD);
