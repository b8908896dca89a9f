function failures = check_fccs(distFolder)
%CHECK_FCCS  korvane_fccs on two-colour samples of the virtual correlator
%   whose truth is known: no binding, half bound and all bound, without and
%   with crosstalk (given, or measured from a green-only sample), with
%   background, in quad mode and from a pair of dual-mode results. Ngreen,
%   Nred, Nboth and the bound fractions must lie within 3 of their
%   jackknife errors and within 4 % of the truth (Nboth 0: within 0.04 of
%   the green molecules). Prints the table; then the refusals.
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

% Refusals
single = korvane_measure(2, 'Settings', 'clock=virtual step=1', 'Segments', 2, 'Progress', false);
refusals = {
  'korvane:fccs:notResult',     @() korvane_fccs(single)
  'korvane:fccs:badValue',      @() korvane_fccs(r, 'Crosstalk', 1.5)
  'korvane:fccs:badOption',     @() korvane_fccs(r, 'Crosstalk', 0.1, 'GreenOnly', r)
  'korvane:fccs:unknownOption', @() korvane_fccs(r, 'Colour', 'green')
  'korvane:fccs:badBackground', @() korvane_fccs(r, 'Background', [1e9 1e9])
  'korvane:fccs:missingInput',  @() korvane_fccs()
};
for n = 1:size(refusals, 1)
  got = error_of(refusals{n, 2});
  failures = expect(failures, strcmp(got, refusals{n, 1}), sprintf('refused with %s (got %s)', refusals{n, 1}, got));
end
remove_virtual_module(folder, distFolder);
