function failures = check_fccs(distFolder)
%CHECK_FCCS  korvane_fccs on two-colour samples of the virtual correlator
%   whose truth is known: no binding, half bound and all bound, without and
%   with crosstalk (given, or measured from a green-only sample), with
%   background, in quad mode and from a pair of dual-mode results. Ngreen,
%   Nred, Nboth and the bound fractions must lie within 3 of their
%   jackknife errors and within 4 % of the truth (Nboth 0: within 0.04 of
%   the green molecules). Prints the table. Then samples without binding
%   (one whose fit once ran away, one that once claimed binding): no
%   binding with an upper bound that holds, no diffusion time of a flat
%   curve; kinds that diffuse at different speeds, on their exact curves
%   and measured: one diffusion time per kind unbiased, one per curve
%   warned of; then the refusals.
failures = 0;
folder = virtual_module(distFolder);
warning('off', 'korvane:fit:shortSegments');
background = [3000 4000];
common = sprintf(['tauD=100e-6 brightnessGreen=60000 brightnessRed=50000 background1=%g background2=%g ' ...
  'clock=virtual step=4'], background);

% name, Ngreen, Nred, Nboth, crosstalk, how the crosstalk is known, mode
cases = {
  'no binding',                1,   1,   0,   0,    'none',      'quad'
  'half bound',                0.5, 0.5, 0.5, 0,    'none',      'quad'
  'all bound',                 0,   0,   1,   0,    'none',      'quad'
  'no binding, crosstalk',     1,   1,   0,   0.1,  'given',     'quad'
  'half bound, crosstalk',     0.5, 0.5, 0.5, 0.1,  'given',     'quad'
  'all bound, crosstalk',      0,   0,   1,   0.1,  'given',     'quad'
  'half bound, green-only',    0.5, 0.5, 0.5, 0.1,  'greenOnly', 'quad'
  'half bound, dual pair',     0.5, 0.5, 0.5, 0.1,  'given',     'dual'
};
fprintf('%-24s %-20s %8s %18s %8s\n', 'sample', 'quantity', 'true', 'korvane_fccs', 'pull');
for n = 1:size(cases, 1)
  [name, Ng, Nr, Nb, x, known, mode] = cases{n, :};
  settings = sprintf('Ngreen=%g Nred=%g Nboth=%g crosstalk=%g %s seed=%d', Ng, Nr, Nb, x, common, 9000 + 10 * n);
  options = {'Background', background};
  switch known
    case 'given'
      options = [options {'Crosstalk', x}]; %#ok<AGROW>
    case 'greenOnly'
      greenSettings = sprintf('Ngreen=1 crosstalk=%g %s seed=%d', x, common, 9900 + n);
      r0 = korvane_measure(20, 'Settings', greenSettings, 'Segments', 5, 'Mode', 'dual', 'Progress', false);
      options = [options {'GreenOnly', r0}]; %#ok<AGROW>
  end
  if strcmp(mode, 'quad')
    r = korvane_measure(48, 'Settings', settings, 'Segments', 12, 'Mode', 'quad', 'Progress', false);
  else
    autoResult = korvane_measure(48, 'Settings', settings, 'Segments', 12, 'Mode', 'dual', 'Progress', false);
    crossSettings = sprintf('Ngreen=%g Nred=%g Nboth=%g crosstalk=%g %s seed=%d', Ng, Nr, Nb, x, common, 9500 + n);
    crossResult = korvane_measure(48, 'Settings', crossSettings, 'Segments', 12, 'Mode', 'dual', 'Kind', 'cross', ...
      'Progress', false);
    r = [autoResult crossResult];
  end
  c = korvane_fccs(r, options{:});
  truth = struct('Ngreen', Ng, 'Nred', Nr, 'Nboth', Nb, ...
    'fractionGreenBound', Nb / (Ng + Nb), 'fractionRedBound', Nb / (Nr + Nb));
  names = fieldnames(truth);
  ok = true;
  for k = 1:numel(names)
    p = names{k};
    pull = (c.values.(p) - truth.(p)) / c.errors.(p);
    if truth.(p) == 0
      close = abs(c.values.(p)) < 0.04 * max(Ng + Nb, 1);
    else
      close = abs(c.values.(p) / truth.(p) - 1) < 0.04;
    end
    ok = ok && abs(pull) < 3 && close;
    fprintf('%-24s %-20s %8.3f %9.4f +- %-6.4f %8.2f\n', name, p, truth.(p), c.values.(p), c.errors.(p), pull);
  end
  if strcmp(known, 'greenOnly')
    fprintf('%-24s %-20s %8.3f %9.4f\n', name, 'crosstalk (measured)', x, c.values.crosstalk);
    ok = ok && abs(c.values.crosstalk / x - 1) < 0.03;
  end
  failures = expect(failures, ok && strncmp(c.errorMethod, 'jackknife over 12', 17), ...
    sprintf('%s: the numbers and fractions within 3 errors and 4 %% of the truth', name));
end

% Crosstalk left out: every green molecule looks partly bound.
settings = sprintf('Ngreen=1 Nred=1 Nboth=0 crosstalk=0.1 %s seed=9990', common);
r = korvane_measure(48, 'Settings', settings, 'Segments', 12, 'Mode', 'quad', 'Progress', false);
uncorrected = korvane_fccs(r, 'Background', background);
corrected = korvane_fccs(r, 'Background', background, 'Crosstalk', 0.1);
failures = expect(failures, uncorrected.values.Nboth > 10 * uncorrected.errors.Nboth && ...
  abs(corrected.values.Nboth) < 3 * corrected.errors.Nboth, ...
  sprintf('no binding with crosstalk 0.1: Nboth %.3f uncorrected, %.3f +- %.3f corrected', ...
  uncorrected.values.Nboth, corrected.values.Nboth, corrected.errors.Nboth));

% Samples without binding: two seeds of the same sample, one on which the
% fit ran away (it hung), one that claimed 6 % bound.
for seed = [88200 202400]
  settings = sprintf('Ngreen=1.5 Nred=1 Nboth=0 background1=5000 background2=5000 seed=%d clock=virtual step=0.5', seed);
  r = korvane_measure(60, 'Mode', 'quad', 'Settings', settings, 'Progress', false);
  for way = {'curve', 'kind'}
    lastwarn('');
    tic;
    c = korvane_fccs(r, 'Background', [5000 5000], 'Diffusion', way{1});
    seconds = toc;
    [~, warned] = lastwarn();
    failures = expect(failures, ~c.binding && abs(c.values.Nboth) < 3 * c.errors.Nboth && ...
      c.upperBound.Nboth >= 0 && c.upperBound.Nboth < 0.03 && isnan(c.values.tauDcross) && ...
      ~isempty(strfind(c.note, 'no binding')) && isempty(warned) && seconds < 60, ...
      sprintf(['no binding (seed %d, %s): binding %d, Nboth %.4f +- %.4f, below %.4f, tauDcross %g, ' ...
      'in %.1f s, warning ''%s'''], seed, way{1}, c.binding, c.values.Nboth, c.errors.Nboth, ...
      c.upperBound.Nboth, c.values.tauDcross, seconds, warned));
  end
end

% Kinds that diffuse at different speeds (green-only 50 us, red-only
% 100 us, both 300 us), first on their exact curves: one diffusion time per
% curve is biased and warned of, one per kind holds.
tau = logspace(-7, 0, 200)';
shape = @(tauD) 1 ./ ((1 + tau / tauD) .* sqrt(1 + tau / (25 * tauD)));
[Ng, Nr, Nb, epsG, epsR] = deal(1, 1, 1, 60000, 50000);
F = [epsG * (Ng + Nb), epsR * (Nr + Nb)];
G = [1 + (Ng * shape(50e-6) + Nb * shape(300e-6)) / (Ng + Nb)^2, ...
  1 + (Nr * shape(100e-6) + Nb * shape(300e-6)) / (Nr + Nb)^2, ...
  1 + Nb * shape(300e-6) / ((Ng + Nb) * (Nr + Nb))];
exact = struct('tau', tau, 'G', G(:, [1 2 3 3]), 'Gsem', 1e-4 * ones(numel(tau), 4), ...
  'columns', {{'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'}}, 'countRate', F, 'elapsed', 60);
lastwarn('');
perCurve = korvane_fccs(exact, 'Jackknife', false);
[~, warned] = lastwarn();
perKind = korvane_fccs(exact, 'Jackknife', false, 'Diffusion', 'kind');
failures = expect(failures, perCurve.values.Nboth > 1.01 && strcmp(warned, 'korvane:fccs:mixedDiffusion') && ...
  abs(perKind.values.Nboth - 1) < 1e-3 && abs(perKind.values.Ngreen - 1) < 1e-3 && ...
  abs(perKind.values.Nred - 1) < 1e-3 && abs(perKind.values.tauDcross / 300e-6 - 1) < 1e-3 && ...
  strcmp(perKind.diffusion, 'kind') && ~isempty(strfind(perCurve.note, '''Diffusion'', ''kind''')), ...
  sprintf(['exact curves of kinds at 50, 100, 300 us: Nboth %.4f per curve (warning ''%s''), %.5f per kind ' ...
  '(Ngreen %.5f, Nred %.5f, tauDcross %.4g s)'], perCurve.values.Nboth, warned, perKind.values.Nboth, ...
  perKind.values.Ngreen, perKind.values.Nred, perKind.values.tauDcross));
% ... and measured, with the virtual correlator's background.
settings = 'Ngreen=1 Nred=1 Nboth=1 tauDgreen=50e-6 tauDred=100e-6 tauDboth=300e-6 seed=131300 clock=virtual step=0.5';
r = korvane_measure(60, 'Mode', 'quad', 'Settings', settings, 'Progress', false);
c = korvane_fccs(r, 'Background', [10000 10000], 'Diffusion', 'kind');
pulls = [c.values.Ngreen - 1, c.values.Nred - 1, c.values.Nboth - 1] ./ [c.errors.Ngreen c.errors.Nred c.errors.Nboth];
failures = expect(failures, all(abs(pulls) < 3) && c.binding && abs(c.values.tauDcross / 300e-6 - 1) < 0.1, ...
  sprintf('kinds at 50, 100, 300 us measured, one time per kind: Nboth %.4f +- %.4f, pulls %s, tauDcross %.3g s', ...
  c.values.Nboth, c.errors.Nboth, sprintf('%.2f ', pulls), c.values.tauDcross));

% Refusals
single = korvane_measure(2, 'Settings', 'clock=virtual step=1', 'Segments', 2, 'Progress', false);
refusals = {
  'korvane:fccs:notResult',     @() korvane_fccs(single)
  'korvane:fccs:badValue',      @() korvane_fccs(r, 'Crosstalk', 1.5)
  'korvane:fccs:badOption',     @() korvane_fccs(r, 'Crosstalk', 0.1, 'GreenOnly', r)
  'korvane:fccs:unknownOption', @() korvane_fccs(r, 'Colour', 'green')
  'korvane:fccs:badValue',      @() korvane_fccs(r, 'Diffusion', 'molecule')
  'korvane:fccs:badBackground', @() korvane_fccs(r, 'Background', [1e9 1e9])
  'korvane:fccs:missingInput',  @() korvane_fccs()
};
for n = 1:size(refusals, 1)
  got = error_of(refusals{n, 2});
  failures = expect(failures, strcmp(got, refusals{n, 1}), sprintf('refused with %s (got %s)', refusals{n, 1}, got));
end
remove_virtual_module(folder, distFolder);
