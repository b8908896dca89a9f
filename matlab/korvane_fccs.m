function c = korvane_fccs(r, varargin)
%KORVANE_FCCS  Two-colour cross-correlation: how many molecules carry both labels.
%
%   c = korvane_fccs(r)
%   c = korvane_fccs(r, Name, Value, ...)
%
%   r is a quad-mode result (either kind) of a sample with a green label
%   seen by detector 1 and a red label seen by detector 2, or a pair
%   [autoResult crossResult] of dual-mode results of the same sample (the
%   auto-correlations from the first, the cross-correlations from the
%   second). korvane_correlate's quad results of pulsed interleaved
%   excitation (Kind 'pie': each laser's window on the detector of its
%   colour) and of lifetime filters (Lifetimes or Patterns: component 1 on
%   channel 1, component 2 on channel 2) are such results too; their
%   windows or filters leave out the crosstalk and dark counts they were
%   made for, so pass Crosstalk and Background for what is left (for PIE,
%   each window's share of the dark counts). korvane_fccs fits the green auto-correlation ch1xch1 and the
%   red one ch2xch2 together with korvane_fit, in one focus (kappa shared),
%   and the cross-correlation (the mean of ch1xch2 and ch2xch1) as a signed
%   amplitude of the same shape, corrects the amplitudes for background and
%   crosstalk, and returns the numbers of green-only, red-only and doubly
%   labelled molecules in the focus with jackknife errors over the
%   segments. Every diffusion time is held within the lags measured. Plain
%   MATLAB and Octave code; no toolbox.
%
%   NO BINDING
%
%   A sample without doubly labelled molecules has a flat cross-correlation
%   (less its crosstalk). Binding is claimed (c.binding true) only when
%   Nboth, with the cross-correlation's shape at the geometric mean of the
%   two auto-correlations' diffusion times, stands more than 3 errors above
%   0; only then is the cross-correlation's own diffusion time fitted, held
%   from a tenth of the faster auto-correlation's time (and at least 10
%   first lags: a decay must span a decade of lags) up to the last lag. A
%   flat cross-correlation is reported as no binding: c.binding false,
%   Nboth and the bound fractions as measured at that shape (signed: they
%   scatter about 0 with their errors), tauDcross NaN (a flat curve has no
%   diffusion time), and c.upperBound.Nboth, .fractionGreenBound and
%   .fractionRedBound, one-sided 95 % upper bounds, max(value, 0) + 1.645
%   error; c.note says so in words.
%
%   OPTIONS (Name, Value pairs; names in any case)
%
%     'Model'       the model of each curve, as korvane_fit takes it: '3D'
%                   (default) or '3D+T' (a dark state).
%     'Background'  each detector's background count rate [B1 B2] (counts/s),
%                   measured on a sample without dye; default [0 0].
%     'Crosstalk'   x, the green label's counts on detector 2 as a share of
%                   its counts on detector 1 (0 <= x < 1; default 0).
%     'GreenOnly'   instead of Crosstalk: a result of a green-only sample
%                   measured with the same set-up; x is its background-
%                   corrected count rate of detector 2 over that of
%                   detector 1.
%     'Diffusion'   'curve' (default): each curve has its own diffusion
%                   time, which holds when the kinds of molecule diffuse
%                   alike; 'kind': one diffusion time per kind, green-only,
%                   red-only and doubly labelled, shared by the three curves
%                   (below), for kinds that diffuse at different speeds.
%     'LagRange', 'Free', 'Fixed', 'Jackknife'  as korvane_fit takes them,
%                   for the curves alike.
%
%   THE FORMULAS AND THEIR ASSUMPTIONS
%
%   Three kinds of molecule share one focus (the same shape and kappa for
%   both colours, the two foci overlapping): Ng with the green label only,
%   Nr with the red label only, Nb with both. Detector 1 counts eps_g per
%   green label, detector 2 eps_r per red label plus x * eps_g per green
%   label (crosstalk; red never reaches detector 1). Background is
%   uncorrelated. For each curve the fit gives the amplitude
%   A_ab = 1 / Ncorrected, its N corrected for background; with
%   F1 = I1 - B1 and F2 = I2 - B2 the count rates less background:
%
%     A_11 = 1 / (Ng + Nb)
%     A_12 = (x eps_g (Ng + Nb) + eps_r Nb) / ((Ng + Nb) F2)
%     A_22 = (x^2 eps_g^2 (Ng + Nb) + eps_r^2 (Nr + Nb) + 2 x eps_g eps_r Nb) / F2^2
%
%   and F1 = eps_g (Ng + Nb), F2 = eps_r (Nr + Nb) + x F1, solved in turn:
%
%     Ng + Nb = 1 / A_11,  eps_r Nb = A_12 F2 / A_11 - x F1,
%     eps_r = (A_22 F2^2 - x^2 F1^2 A_11 - 2 x F1 A_11 eps_r Nb) / (F2 - x F1),
%     Nr + Nb = (F2 - x F1) / eps_r,  Nb = eps_r Nb / eps_r.
%
%   Without crosstalk this is the familiar Nb = A_12 / (A_11 A_22), the
%   cross-correlation's amplitude over the product of the two
%   auto-correlations'. Crosstalk puts green-only molecules into the
%   cross-correlation: uncorrected, every green molecule would look partly
%   bound, by x eps_g / eps_r of the green-only amplitude. The dark state
%   (with '3D+T') is taken to act on a molecule as a whole; the N fitted is
%   that of the bright and dark molecules together, so it cancels.
%
%   With 'Diffusion', 'curve' each curve is fitted with one diffusion time:
%   where the kinds diffuse at different speeds each auto-correlation mixes
%   two of them, and Nboth comes out biased (+5 % for 50, 100 and 300 us);
%   the warning korvane:fccs:mixedDiffusion says so when the curves' times
%   differ by more than 20 % and 3 errors. With 'Diffusion', 'kind' the
%   three curves are one model, with shapes d_g, d_r, d_b of the three
%   kinds' diffusion times and s_a = F_a / I_a:
%
%     G11 - 1 = s1^2 (Ng d_g + Nb d_b) / (Ng + Nb)^2
%     G22 - 1 = s2^2 (Ng x^2 eps_g^2 d_g + Nr eps_r^2 d_r + Nb (eps_r + x eps_g)^2 d_b) / F2^2
%     G12 - 1 = s1 s2 eps_g (Ng x eps_g d_g + Nb (eps_r + x eps_g) d_b) / (F1 F2)
%
%   fitted together (Nb signed; without binding tauDcross is held at the
%   shape above), with the jackknife over the segments for the errors.
%
%   OUTPUT
%
%     c.values.<name>, c.errors.<name>  Ngreen, Nred, Nboth (molecules in
%                   the focus), fractionGreenBound = Nboth / (Ngreen + Nboth)
%                   (the share of green-labelled molecules that carry red
%                   too), fractionRedBound = Nboth / (Nred + Nboth),
%                   brightnessGreen (eps_g) and brightnessRed (eps_r) in
%                   counts/s per molecule, crosstalk (x; error 0: taken as
%                   exact), and the fitted tauD of each curve (with
%                   'kind': of each kind): tauDgreen, tauDred, tauDcross
%                   (s; NaN without binding).
%     c.binding     true when the cross-correlation shows binding (above)
%     c.upperBound  95 % upper bounds of Nboth, fractionGreenBound and
%                   fractionRedBound without binding (Inf with binding)
%     c.note        what was found, in words
%     c.diffusion   'curve' or 'kind'
%     c.errorMethod 'jackknife over S segments' (the three curves' fits
%                   repeated with each segment left out) or, with fewer
%                   than 3 segments, 'Jacobian (scaled by chi2red),
%                   propagated' with a warning.
%     c.fit         the global fit of the auto-correlations by korvane_fit
%                   with the cross-correlation's fit as a third curve
%                   (c.fit.curves: one per curve, each curve's .fit the
%                   model drawn), which korvane_plot draws.
%     c.model, c.background, c.crosstalk
%
%   EXAMPLE
%
%     r = korvane_measure(60, 'Mode', 'quad', 'Segments', 10, 'Settings', ...
%       'Ngreen=1 Nred=1 Nboth=1 crosstalk=0.05');
%     c = korvane_fccs(r, 'Background', [10000 10000], 'Crosstalk', 0.05);
%     fprintf('%.0f %% of the green molecules are bound\n', 100 * c.values.fractionGreenBound);
%
%   See also KORVANE_FIT, KORVANE_CALIBRATE, KORVANE_MEASURE.

if nargin < 1
  error('korvane:fccs:missingInput', ...
    'korvane_fccs needs a quad-mode result, or a pair [autoResult crossResult] of dual-mode results');
end
opts = kv.fit.fccs_options(varargin);
curves = kv.fit.fccs_curves(r);
if ~isempty(opts.greenOnly)
  opts.crosstalk = kv.fit.fccs_crosstalk(opts.greenOnly, opts.background);
end
rates = kv.result.channel_rates(curves);   % a component's own rate, with lifetime filters
signal = rates - opts.background;
if ~all(isfinite(signal)) || any(signal <= 0)
  error('korvane:fccs:badBackground', ...
    ['korvane_fccs: the count rates [%g %g] less the background [%g %g] leave no signal: pass each ' ...
     'detector''s background rate, measured on a sample without dye'], rates, opts.background);
end
if opts.crosstalk * signal(1) >= signal(2)
  error('korvane:fccs:badValue', ...
    ['korvane_fccs: a crosstalk of %g would put all of detector 2''s %g counts/s (less background) ' ...
     'down to the green label: check Crosstalk or GreenOnly, and which detector sees which colour'], ...
    opts.crosstalk, signal(2));
end

% Every diffusion time within the lags measured. The cross-correlation is
% fitted apart from the auto-correlations, as a signed amplitude: without
% binding it is flat, and a positive amplitude with its N searched in log
% would run away to N -> Inf on it.
measured = curves.tau(all(isfinite(curves.G), 2));
bounds = {'Lower', struct('tauD', measured(1)), 'Upper', struct('tauD', measured(end))};
fitArgs = [{'Columns', [1 2], 'Shared', {'kappa'}, 'Background', opts.background} bounds opts.fitOptions];
g = korvane_fit(curves, opts.model, fitArgs{:});
scale = [1 - opts.background(1) / rates(1), 1 - opts.background(2) / rates(2)];
scale = [scale(1)^2, scale(2)^2, scale(1) * scale(2)];   % Ncorrected / N of ch1xch1, ch2xch2, cross
x = kv.fit.fccs_cross(g, curves, opts.model);
withReplicas = ~isempty(x.replicaY);
tauGreen = g.values.tauD(1);
tauRed = g.values.tauD(2);
% The shortest diffusion time the cross-correlation resolves: its decay
% must span a decade of lags, and the doubly labelled molecules are among
% those each auto-correlation sees, so not ten times faster than both.
lowest = max(10 * x.tau(1), min(tauGreen, tauRed) / 10);
highest = x.tau(end);
% Binding or not: the cross-correlation's amplitude with the shape of the
% auto-correlations' mean diffusion time, against its own error.
reference = sqrt(tauGreen * tauRed);
[crossValue, crossReplicas] = amplitudes(x, reference, []);
[values, errors] = numbers_with_errors(g, scale, signal, opts.crosstalk, crossValue, crossReplicas, x, reference);
binding = values.Nboth > 3 * errors.Nboth;
tauCross = reference;
if binding
  [crossValue, crossReplicas, tauCross, crossTimes] = amplitudes(x, lowest, highest);
  [values, errors] = numbers_with_errors(g, scale, signal, opts.crosstalk, crossValue, crossReplicas, x, tauCross);
end
values.crosstalk = opts.crosstalk;
errors.crosstalk = 0;
values.tauDgreen = tauGreen;
values.tauDred = tauRed;
errors.tauDgreen = g.errors.tauD(1);
errors.tauDred = g.errors.tauD(2);
errorMethod = g.errorMethod;
if ~withReplicas
  errorMethod = [errorMethod ', propagated'];
end
crossFit = x.shapeAt(x.tau, tauCross) * crossValue;
if ~binding
  values.tauDcross = NaN;   % a flat curve has no diffusion time
  errors.tauDcross = NaN;
elseif withReplicas
  spread = kv.fit.replica_errors(@(n) struct('tauD', crossTimes(n)), numel(crossTimes));
  values.tauDcross = tauCross;
  errors.tauDcross = spread.tauD;
else
  values.tauDcross = tauCross;
  errors.tauDcross = NaN;   % not propagated: the amplitude's error holds the time fixed
end
fits = {g.curves(1).fit, g.curves(2).fit, 1 + crossFit};
if strcmp(opts.diffusion, 'kind')
  data = struct('t', {{g.curves(1).tau, g.curves(2).tau, x.tau}}, ...
    'y', {{g.curves(1).G, g.curves(2).G, x.G}}, 's', {{g.curves(1).sigma, g.curves(2).sigma, x.sigma}}, ...
    'Y', {{}}, 'S', {{}});
  if withReplicas
    data.Y = {auto_replicas(curves, g, 1), auto_replicas(curves, g, 2), x.replicaY};
    data.S = {auto_replicas(curves, g, 1, 'sem'), auto_replicas(curves, g, 2, 'sem'), x.replicaS};
  end
  spec = kv.fit.models(opts.model);
  p = spec.defaultValue;
  for name = spec.names
    p(strcmp(spec.names, name{1})) = g.curves(1).values.(name{1});
  end
  start = values;
  start.tauDcross = tauCross;
  times = [measured(1) measured(end); measured(1) measured(end); lowest highest];
  if ~binding
    times(3, :) = reference;   % no binding: the doubly labelled's time is not measured
  end
  kappaFree = any(strcmp(g.free, 'kappa'));
  k = kv.fit.fccs_kinds(data, spec, p, kappaFree, rates, signal, opts.crosstalk, start, times);
  if ~k.converged
    warning('korvane:fit:notConverged', ...
      'korvane_fccs: the fit with one diffusion time per kind stopped without converging: %s', k.reason);
  end
  names = fieldnames(k.values);
  for n = 1:numel(names)
    values.(names{n}) = k.values.(names{n});
    errors.(names{n}) = k.errors.(names{n});
  end
  if ~binding
    values.tauDcross = NaN;
    errors.tauDcross = NaN;
  end
  errorMethod = k.errorMethod;
  fits = k.fit;
end
mixed = '';
if binding && strcmp(opts.diffusion, 'curve')
  mixed = warn_about_mixed_times(values, errors);
end
upper = struct('Nboth', Inf, 'fractionGreenBound', Inf, 'fractionRedBound', Inf);
note = 'binding: the cross-correlation stands above its noise';
if ~binding
  % One-sided 95 % bounds; the estimate itself is kept, signed, so that
  % samples without binding scatter about 0.
  for name = fieldnames(upper)'
    upper.(name{1}) = max(values.(name{1}), 0) + 1.645 * errors.(name{1});
  end
  note = sprintf(['no binding: the cross-correlation is flat within its noise; Nboth below %.3g and ' ...
    'fractionGreenBound below %.3g (95 %%)'], upper.Nboth, upper.fractionGreenBound);
end
if ~isempty(mixed)
  note = [note '; ' mixed];
end
c = struct('model', g.model, 'diffusion', opts.diffusion, 'values', values, 'errors', errors, ...
  'errorMethod', errorMethod, 'binding', binding, 'upperBound', upper, 'note', note, ...
  'background', opts.background, 'crosstalk', opts.crosstalk, ...
  'fit', with_cross_curve(g, x, crossValue, [tauCross errors.tauDcross], fits, scale(3), label_of_cross(curves)));
if strcmp(opts.diffusion, 'kind')
  c.fit = kind_fit(c.fit, k, opts.model, values, errors);
end
c.fit.fccs = rmfield(c, 'fit');   % korvane_plot(r, c.fit) shows what was found beside the fit

function [value, replicas, tauD, times] = amplitudes(x, tauD, highest)
% The cross-correlation's signed amplitude on the whole curve and with
% each segment left out: at the diffusion time tauD, or (highest given)
% at each one's own best time within [tauD highest].
free = ~isempty(highest);
if free
  [value, ~, ~, best] = kv.fit.fccs_amplitude(x.tau, x.G - 1, x.sigma, x.shapeAt, tauD, highest);
else
  value = kv.fit.fccs_amplitude(x.tau, x.G - 1, x.sigma, x.shapeAt, tauD);
  best = tauD;
end
count = size(x.replicaY, 2);
replicas = zeros(count, 1);
times = best * ones(count, 1);
for n = 1:count
  ok = isfinite(x.replicaY(:, n)) & isfinite(x.replicaS(:, n)) & x.replicaS(:, n) > 0;
  if free
    [replicas(n), ~, ~, times(n)] = kv.fit.fccs_amplitude(x.tau(ok), x.replicaY(ok, n) - 1, x.replicaS(ok, n), ...
      x.shapeAt, tauD, highest);
  else
    replicas(n) = kv.fit.fccs_amplitude(x.tau(ok), x.replicaY(ok, n) - 1, x.replicaS(ok, n), x.shapeAt, tauD);
  end
end
tauD = best;

function [values, errors] = numbers_with_errors(g, scale, signal, crosstalk, crossValue, crossReplicas, x, tauD)
% The numbers of molecules and their errors: jackknife over the replicas
% of the three amplitudes, or propagated from the auto-correlations'
% Jacobian errors and the cross amplitude's (scaled by its chi2red).
numbers = g.values.N .* scale(1:2);
values = fccs_numbers([1 ./ numbers, crossValue / scale(3)], signal, crosstalk);
names = fieldnames(values);
if ~isempty(crossReplicas) && isfield(g.replicas, 'N')
  replicas = g.replicas.N;
  errors = kv.fit.replica_errors(@(n) fccs_numbers([1 ./ (replicas(n, 1:2) .* scale(1:2)), ...
    crossReplicas(n) / scale(3)], signal, crosstalk), size(replicas, 1));
  return;
end
[~, sigma, chi2] = kv.fit.fccs_amplitude(x.tau, x.G - 1, x.sigma, x.shapeAt, tauD);
sigma = sigma * sqrt(chi2 / max(numel(x.tau) - 1, 1));
amplitudes = [1 ./ numbers, crossValue / scale(3)];
sigmaA = [g.errors.N(1:2) ./ g.values.N(1:2) .* amplitudes(1:2), sigma / scale(3)];
errors = struct();
for k = 1:numel(names)
  errors.(names{k}) = 0;
end
for j = 1:3
  shifted = amplitudes;
  shifted(j) = shifted(j) + sigmaA(j);
  v = fccs_numbers(shifted, signal, crosstalk);
  for k = 1:numel(names)
    errors.(names{k}) = hypot(errors.(names{k}), v.(names{k}) - values.(names{k}));
  end
end

function Y = auto_replicas(curves, g, c, what)
% Curve c's G (or, with 'sem', its smoothed sem) at the lags fitted, with
% segment n left out in column n.
[segmentG, count, rateA, rateB, times] = kv.fit.segments(curves, c);
rows = ismember(curves.tau, g.curves(c).tau);
Y = NaN(sum(rows), count);
for n = 1:count
  kept = [1:n - 1, n + 1:count];
  [pooled, sem] = kv.result.pool(segmentG(:, kept), rateA(kept), rateB(kept), times(kept));
  if nargin >= 4
    pooled = kv.fit.smooth_sem(sem);
  end
  Y(:, n) = pooled(rows);
end

function text = warn_about_mixed_times(values, errors)
% One diffusion time per curve holds when the kinds diffuse alike; where
% they do not, each auto-correlation mixes two kinds and Nboth is biased.
times = [values.tauDgreen values.tauDred values.tauDcross];
spread = [errors.tauDgreen errors.tauDred errors.tauDcross];
ratio = max(times) / min(times);
T = times(:) * ones(1, 3);
relative = (spread(:) ./ times(:)) * ones(1, 3);
apart = abs(log(T ./ T')) > 3 * hypot(relative, relative');
text = '';
if ratio > 1.2 && any(apart(:))
  text = sprintf(['the curves'' diffusion times differ (green %.3g s, red %.3g s, cross %.3g s): each ' ...
     'auto-correlation mixes kinds that diffuse at different speeds, which biases Nboth; fit with ' ...
     '''Diffusion'', ''kind'' (one diffusion time per kind)'], times);
  warning('korvane:fccs:mixedDiffusion', 'korvane_fccs: %s', text);
end

function g = with_cross_curve(g, x, amplitude, tauD, fits, crossScale, crossLabel)
% tauD: the cross-correlation's diffusion time and its error (NaN where
% none is known).
% The fit of the auto-correlations with the cross-correlation as a third
% curve (N = 1 / amplitude, signed), each curve drawn with fits{c}, for
% korvane_plot.
cross = g.curves(2);
cross.column = crossLabel;   % 'ch1xch2', or the components' names with lifetime filters
cross.source = g.curves(1).source;
cross.values.N = 1 / amplitude;
cross.values.tauD = tauD(1);
cross.errors.N = NaN;
cross.errors.tauD = tauD(2);
for name = {'Ncorrected', 'countsPerMolecule'}
  if isfield(cross.values, name{1})
    cross.values.(name{1}) = NaN;
    cross.errors.(name{1}) = NaN;
    cross.errorsJacobian.(name{1}) = NaN;
  end
end
if isfield(cross.values, 'Ncorrected')
  cross.values.Ncorrected = cross.values.N * crossScale;
end
cross.tau = x.tau;
cross.G = x.G;
cross.sigma = x.sigma;
cross.lagRange = [x.tau(1) x.tau(end)];
cross.fit = fits{3};
cross.residuals = cross.G - cross.fit;
cross.weightedResiduals = cross.residuals ./ cross.sigma;
cross.dof = numel(cross.tau) - 1;
cross.chi2red = sum(cross.weightedResiduals .^ 2) / cross.dof;
g.curves = [g.curves(:); cross];
g.columns = {g.curves.column};
g.chi2red = (g.chi2red * g.dof + cross.chi2red * cross.dof) / (g.dof + cross.dof);
g.dof = g.dof + cross.dof;
for name = fieldnames(g.values)'
  g.values.(name{1})(3) = cross.values.(name{1});
  g.errors.(name{1})(3) = cross.errors.(name{1});
  g.errorsJacobian.(name{1})(3) = NaN;
end

function g = kind_fit(g, k, model, values, errors)
% The fit with one diffusion time per kind as a global fit korvane_plot
% draws: each curve a sum of the three kinds' shapes, in the model of
% three components (tauD green-only, tauD2 red-only, tauD3 both, shared),
% N = 1 / (G(0) - 1) of the curve and the kinds' shares of its amplitude
% as fraction (red-only) and fraction3 (both).
name = '3D+3D+3D';
if ~isempty(strfind(upper(model), '+T'))
  name = [name '+T'];
end
spec = kv.fit.models(name);
times = [values.tauDgreen values.tauDred values.tauDcross];
timeErrors = [errors.tauDgreen errors.tauDred errors.tauDcross];
if isnan(times(3))
  times(3) = k.values.tauDcross;   % held at the shape it was measured with
end
for c = 3:-1:1
  one = g.curves(c);
  total = sum(k.shares(c, :));
  v = struct('N', 1 / total, 'tauD', times(1), 'tauD2', times(2), 'tauD3', times(3), 'kappa', k.kappa, ...
    'fraction', k.shares(c, 2) / total, 'fraction3', k.shares(c, 3) / total);
  e = struct('N', NaN, 'tauD', timeErrors(1), 'tauD2', timeErrors(2), 'tauD3', timeErrors(3), 'kappa', 0, ...
    'fraction', NaN, 'fraction3', NaN);
  if spec.triplet
    v.T = one.values.T;
    v.tauT = one.values.tauT;
    e.T = one.errors.T;
    e.tauT = one.errors.tauT;
  end
  v.Ginf = 1;
  e.Ginf = 0;
  one.model = spec.name;
  one.parameters = spec.names;
  one.free = spec.names(~ismember(spec.names, {'kappa', 'Ginf'}));
  one.values = v;
  one.errors = e;
  one.errorsJacobian = e;
  one.fit = k.fit{c};
  one.residuals = one.G - one.fit;
  one.weightedResiduals = one.residuals ./ one.sigma;
  one.dof = numel(one.tau) - 9 / 3;
  one.chi2red = sum(one.weightedResiduals .^ 2) / one.dof;
  one.errorMethod = k.errorMethod;
  one.limits = struct();
  curves(c) = one; %#ok<AGROW>
end
g.curves = curves(:);
g.model = spec.name;
g.parameters = spec.names;
g.free = curves(1).free;
g.shared = {'tauD', 'tauD2', 'tauD3', 'kappa'};
g.errorMethod = k.errorMethod;
g.chi2red = k.chi2red;
g.dof = sum([curves.dof]);
g.replicas = struct();
g.values = struct();
g.errors = struct();
g.errorsJacobian = struct();
for name = spec.names
  g.values.(name{1}) = arrayfun(@(one) one.values.(name{1}), curves(:)');
  g.errors.(name{1}) = arrayfun(@(one) one.errors.(name{1}), curves(:)');
  g.errorsJacobian.(name{1}) = g.errors.(name{1});
end

function v = fccs_numbers(A, F, x)
% The numbers of molecules from the background-corrected amplitudes
% A = [A11 A22 A12] and count rates F = [F1 F2] (see the help).
green = 1 / A(1);                               % Ng + Nb
redTimesBoth = A(3) * F(2) / A(1) - x * F(1);   % eps_r Nb
redSignal = F(2) - x * F(1);                    % eps_r (Nr + Nb)
red = (A(2) * F(2)^2 - x^2 * F(1)^2 * A(1) - 2 * x * F(1) * A(1) * redTimesBoth) / redSignal;
both = redTimesBoth / red;
allRed = redSignal / red;                       % Nr + Nb
v = struct('Ngreen', green - both, 'Nred', allRed - both, 'Nboth', both, ...
  'fractionGreenBound', both / green, 'fractionRedBound', both / allRed, ...
  'brightnessGreen', F(1) / green, 'brightnessRed', red);


function label = label_of_cross(curves)
label = kv.result.column_names(curves, 3);
label = label{1};
