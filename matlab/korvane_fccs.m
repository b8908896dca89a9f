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
%   second). korvane_fccs fits the green auto-correlation ch1xch1, the red
%   one ch2xch2 and the cross-correlation (the mean of ch1xch2 and ch2xch1)
%   together with korvane_fit, in one focus (kappa shared), corrects the
%   amplitudes for background and crosstalk, and returns the numbers of
%   green-only, red-only and doubly labelled molecules in the focus with
%   jackknife errors over the segments. Every diffusion time is held within
%   the lags measured: a cross-correlation without binding is flat, and an
%   amplitude faster than the first lag would fit it as well as none. Plain
%   MATLAB and Octave code; no toolbox.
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
%     'LagRange', 'Free', 'Fixed', 'Jackknife'  as korvane_fit takes them,
%                   for the three curves alike.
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
%   that of the bright and dark molecules together, so it cancels. Each
%   curve is fitted with one diffusion time: where the kinds diffuse at
%   different speeds the auto-correlations mix them and the amplitudes are
%   those at the shortest lags fitted.
%
%   OUTPUT
%
%     c.values.<name>, c.errors.<name>  Ngreen, Nred, Nboth (molecules in
%                   the focus), fractionGreenBound = Nboth / (Ngreen + Nboth)
%                   (the share of green-labelled molecules that carry red
%                   too), fractionRedBound = Nboth / (Nred + Nboth),
%                   brightnessGreen (eps_g) and brightnessRed (eps_r) in
%                   counts/s per molecule, crosstalk (x; error 0: taken as
%                   exact), and the fitted tauD of each curve: tauDgreen,
%                   tauDred, tauDcross (s).
%     c.errorMethod 'jackknife over S segments' (the three curves' fits
%                   repeated with each segment left out) or, with fewer
%                   than 3 segments, 'Jacobian (scaled by chi2red),
%                   propagated' with a warning.
%     c.fit         the global fit of korvane_fit (c.fit.curves: one per
%                   curve), which korvane_plot draws.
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
rates = curves.countRate(:)';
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

% A flat cross-correlation (no binding) would otherwise be fitted by an
% amplitude spike faster than the first lag: every diffusion time is kept
% within the lags measured.
measured = curves.tau(all(isfinite(curves.G), 2));
bounds = {'Lower', struct('tauD', measured(1)), 'Upper', struct('tauD', measured(end))};
fitArgs = [{'Columns', 'all', 'Shared', {'kappa'}, 'Background', opts.background} bounds opts.fitOptions];
g = korvane_fit(curves, opts.model, fitArgs{:});
scale = [1 - opts.background(1) / rates(1), 1 - opts.background(2) / rates(2)];
scale = [scale(1)^2, scale(2)^2, scale(1) * scale(2)];   % Ncorrected / N of ch1xch1, ch2xch2, cross
% The cross-correlation's amplitude may be 0 (no binding) or, by noise,
% below: N = 1 / amplitude cannot say so, so its amplitude is fitted as a
% signed number with the shape of the cross-correlation's own diffusion time.
[crossAmplitude, crossTime, crossReplicas, crossTimes] = kv.fit.fccs_cross_amplitude(g, curves, opts.model);
numbers = g.values.N .* scale;
amplitudes = [1 ./ numbers(1:2), crossAmplitude / scale(3)];
values = fccs_numbers(amplitudes, signal, opts.crosstalk);
names = fieldnames(values);
errors = struct();
if isfield(g.replicas, 'N')
  replicas = g.replicas.N;
  errors = kv.fit.replica_errors(@(n) fccs_numbers([1 ./ (replicas(n, 1:2) .* scale(1:2)), crossReplicas(n) / scale(3)], ...
    signal, opts.crosstalk), size(replicas, 1));
  errorMethod = g.errorMethod;
else
  % Propagated from the three N's Jacobian errors, taken as independent.
  sigmaA = [g.errors.N(1:2) ./ g.values.N(1:2) .* amplitudes(1:2), g.errors.N(3) / g.values.N(3) * abs(amplitudes(3))];
  for k = 1:numel(names)
    errors.(names{k}) = 0;
  end
  for j = 1:3
    shifted = amplitudes;
    shifted(j) = shifted(j) + sigmaA(j);
    v = fccs_numbers(shifted, signal, opts.crosstalk);
    for k = 1:numel(names)
      errors.(names{k}) = hypot(errors.(names{k}), v.(names{k}) - values.(names{k}));
    end
  end
  errorMethod = [g.errorMethod ', propagated'];
end
values.crosstalk = opts.crosstalk;
errors.crosstalk = 0;
values.tauDgreen = g.values.tauD(1);
values.tauDred = g.values.tauD(2);
values.tauDcross = crossTime;
errors.tauDgreen = g.errors.tauD(1);
errors.tauDred = g.errors.tauD(2);
if isempty(crossTimes)
  errors.tauDcross = g.errors.tauD(3);   % the global fit's, whose tauD agrees where there is binding
else
  spread = kv.fit.replica_errors(@(n) struct('tauD', crossTimes(n)), numel(crossTimes));
  errors.tauDcross = spread.tauD;
end
c = struct('model', g.model, 'values', values, 'errors', errors, 'errorMethod', errorMethod, ...
  'background', opts.background, 'crosstalk', opts.crosstalk, 'fit', g);
c.fit.fccs = rmfield(c, 'fit');   % korvane_plot(r, c.fit) shows what was found beside the fit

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
