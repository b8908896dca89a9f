function failures = check_calibrate(distFolder)
%CHECK_CALIBRATE  korvane_calibrate on the virtual correlator: a sample whose
%   diffusion time follows from rhodamine 6G's D and a focus of known size
%   gives that focus back (radius, height, kappa, volume within 3 errors;
%   the radius within 3 %); a later fit with cal.fitOptions reports D and the
%   concentration of the true sample; the Stokes-Einstein correction against
%   tabulated water viscosities; the refusals.
failures = 0;
folder = virtual_module(distFolder);
warning('off', 'korvane:fit:shortSegments');
D = 4.14e-10;             % rhodamine 6G at 25 C
w0 = 400e-9;
kappa = 5;
tauD = w0^2 / (4 * D);
settings = sprintf('N=2 tauD=%.15g kappa=%g brightness=80000 background=1000 seed=9300 clock=virtual step=10', ...
  tauD, kappa);
r = korvane_measure(200, 'Settings', settings, 'Segments', 20, 'Progress', false);
cal = korvane_calibrate(r, 'Rhodamine 6G', 'Background', [1000 1000]);
truth = struct('focusRadius', w0, 'focusHeight', kappa * w0, 'kappa', kappa, 'volume', pi^1.5 * w0^2 * kappa * w0, ...
  'tauD', tauD);
names = fieldnames(truth);
fprintf('%-12s %12s %24s %8s\n', 'quantity', 'true', 'korvane_calibrate', 'pull');
ok = true;
for k = 1:numel(names)
  p = names{k};
  pull = (cal.values.(p) - truth.(p)) / cal.errors.(p);
  % kappa, which the curve's tail alone sets, is known to about 10 % here.
  tolerance = 0.03;
  if any(strcmp(p, {'kappa', 'focusHeight', 'volume'}))
    tolerance = 0.25;
  end
  ok = ok && abs(pull) < 3 && abs(cal.values.(p) / truth.(p) - 1) < tolerance;
  fprintf('%-12s %12.5g %12.5g +- %-9.2g %8.2f\n', p, truth.(p), cal.values.(p), cal.errors.(p), pull);
end
failures = expect(failures, ok && abs(cal.D / D - 1) < 1e-12 && strcmp(cal.dye, 'rhodamine 6G') && ...
  strcmp(cal.errorMethod, 'jackknife over 20 segments'), ...
  ['the focus of rhodamine 6G''s sample: every quantity within 3 errors, radius and tauD within 3 %, ' ...
   'kappa, height and volume within 25 %']);

% Later fits: D and the concentration of the true sample.
other = korvane_measure(100, 'Settings', strrep(settings, 'seed=9300', 'seed=9400'), 'Segments', 10, 'Progress', false);
f = korvane_fit(other, '3D', 'Background', [1000 1000], cal.fitOptions{:});
molar = 2 / (truth.volume * 6.02214076e23 * 1000);
failures = expect(failures, f.values.kappa == cal.values.kappa && abs(f.values.D / D - 1) < 0.05 && ...
  abs(f.values.concentration / molar - 1) < 0.1, ...
  sprintf('a fit with cal.fitOptions: D %.3g m^2/s (true %.3g), concentration %.3g nM (true %.3g)', ...
  f.values.D, D, 1e9 * f.values.concentration, 1e9 * molar));

% Stokes-Einstein against tabulated water viscosities (mPa s: 25 C 0.8900, 37 C 0.6913, 15 C 1.1375).
at37 = korvane_calibrate(r, 'rhodamine 6G', 'Temperature', 37);
at15 = korvane_calibrate(r, 'rhodamine 6G', 'Temperature', 15);
expected37 = D * 310.15 / 298.15 * 0.8900 / 0.6913;
expected15 = D * 288.15 / 298.15 * 0.8900 / 1.1375;
failures = expect(failures, abs(at37.D / expected37 - 1) < 0.01 && abs(at15.D / expected15 - 1) < 0.01, ...
  sprintf('rhodamine 6G at 37 C: %.4g (tabulated water: %.4g); at 15 C: %.4g (%.4g)', at37.D, expected37, ...
  at15.D, expected15));
glycerol = korvane_calibrate(r, 'rhodamine 6G', 'Viscosity', 2 * 0.8900e-3);
failures = expect(failures, abs(glycerol.D / (D / 2) - 1) < 0.01 && abs(glycerol.values.focusRadius / ...
  cal.values.focusRadius - sqrt(0.5)) < 1e-3, 'a solvent twice as viscous halves D and shrinks w0 by sqrt(2)');
alexa = korvane_calibrate(r, 'alexa 488');
failures = expect(failures, abs(alexa.D / (4.35e-10 * 298.15 / 295.65 * 0.9399 / 0.8900) - 1) < 0.01, ...
  sprintf('Alexa 488, published at 22.5 C, at 25 C: %.4g m^2/s', alexa.D));

refusals = {
  'korvane:calibrate:unknownDye',    @() korvane_calibrate(r, 'fluorescein blue')
  'korvane:calibrate:unknownDye',    @() korvane_calibrate(r, {'rhodamine 6G'})
  'korvane:calibrate:badValue',      @() korvane_calibrate(r, -1)
  'korvane:calibrate:badValue',      @() korvane_calibrate(r, 414)      % um^2/s taken for m^2/s
  'korvane:calibrate:badValue',      @() korvane_calibrate(r, 4.14e-6)  % cm^2/s
  'korvane:calibrate:badValue',      @() korvane_calibrate(r, D, 'Temperature', 300)
  'korvane:calibrate:unknownOption', @() korvane_calibrate(r, D, 'Dye', 'x')
  'korvane:calibrate:missingInput',  @() korvane_calibrate(r)
  'korvane:calibrate:notResult',     @() korvane_calibrate(struct('x', 1), D)
};
for n = 1:size(refusals, 1)
  got = error_of(refusals{n, 2});
  failures = expect(failures, strcmp(got, refusals{n, 1}), sprintf('refused with %s (got %s)', refusals{n, 1}, got));
end

% A focus far outside a confocal one's size: a warning.
lastwarn('');
korvane_calibrate(r, 1e-14, 'Jackknife', false);
[~, warned] = lastwarn();
failures = expect(failures, strcmp(warned, 'korvane:calibrate:implausibleFocus'), ...
  sprintf('D = 1e-14 m^2/s gives a focus of nanometres: warning ''%s''', warned));

% A curve that does not determine kappa (tauD 33 us, kappa 8, 60 s): it ran
% away to 1e12 with an error of 0.003. Now no value, a bound that holds the
% truth, and a warning; korvane_fit alike.
settings = 'N=1 tauD=3.333333333e-05 kappa=8 seed=502000 clock=virtual step=0.5';
r = korvane_measure(60, 'Settings', settings, 'Progress', false);
lastwarn('');
cal = korvane_calibrate(r, 3e-10);
[~, warned] = lastwarn();
failures = expect(failures, strcmp(warned, 'korvane:calibrate:kappaUndetermined') && isnan(cal.values.kappa) && ...
  isnan(cal.values.volume) && isnan(cal.errors.kappa) && isfield(cal.limits, 'kappa') && ...
  cal.limits.kappa(1) <= 8 && cal.limits.kappa(2) >= 8 && numel(cal.fitOptions) == 2 && ...
  isfinite(cal.values.focusRadius), ...
  sprintf('kappa not determined: kappa %g +- %g, limits %s, warning ''%s''', cal.values.kappa, ...
  cal.errors.kappa, mat2str(field_or(cal, 'limits', 'kappa'), 3), warned));
lastwarn('');
f = korvane_fit(r, '3D', 'Free', 'kappa');
[~, warned] = lastwarn();
failures = expect(failures, strcmp(warned, 'korvane:fit:undetermined') && isinf(f.errors.kappa) && ...
  isinf(f.errorsJacobian.kappa) && isfield(f.limits, 'kappa') && f.limits.kappa(1) <= 8 && ...
  isfinite(f.errors.tauD) && f.errors.tauD > 0, ...
  sprintf('korvane_fit with kappa free on it: kappa %g +- %g, limits %s, warning ''%s''', f.values.kappa, ...
  f.errors.kappa, mat2str(field_or(f, 'limits', 'kappa'), 3), warned));
remove_virtual_module(folder, distFolder);

function v = field_or(s, outer, inner)
v = [];
if isfield(s, outer) && isfield(s.(outer), inner)
  v = s.(outer).(inner);
end
