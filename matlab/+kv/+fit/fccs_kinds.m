function k = fccs_kinds(data, spec, p, kappaFree, rates, signal, crosstalk, start, timeBounds)
%FCCS_KINDS  The three curves of korvane_fccs fitted together with one
%   diffusion time per kind of molecule: green-only (tauDgreen), red-only
%   (tauDred) and doubly labelled (tauDcross), shared by every curve they
%   appear in, with the detectors' brightness fixed by the count rates.
%   With Ng, Nr, Nb molecules, eps_g = F1 / (Ng + Nb), eps_r = (F2 - x F1)
%   / (Nr + Nb), d_k the shape of kind k and s_a = F_a / I_a each
%   detector's share of signal in its count rate:
%
%     G11 - 1 = s1^2 (Ng d_g + Nb d_b) / (Ng + Nb)^2
%     G22 - 1 = s2^2 (Ng x^2 eps_g^2 d_g + Nr eps_r^2 d_r + Nb (eps_r + x eps_g)^2 d_b) / F2^2
%     G12 - 1 = s1 s2 eps_g (Ng x eps_g d_g + Nb (eps_r + x eps_g) d_b) / (F1 F2)
%
%   Searched as q = [log(Ng + Nb), log(Nr + Nb), Nb, log tauDgreen,
%   log tauDred, log tauDcross, log kappa (when free)]: Nb is signed, so
%   that a sample without binding scatters about 0. data.t{c}, data.y{c},
%   data.s{c} are curve c's lags, G and sigma; data.Y{c}, data.S{c} the
%   same with segment n left out in column n ({} without a jackknife).
%   start: struct of Ngreen, Nred, Nboth, tauDgreen, tauDred, tauDcross;
%   timeBounds: 3 x 2, each time's [lower upper] (equal: held there).
%   Returns k.values, k.errors (jackknife over the replicas, or from the
%   Jacobian scaled by chi2red), k.fit{c} (the model at data.t{c}),
%   k.shares(c, :) (curve c's G - 1 = sum over the kinds green-only,
%   red-only, both of shares .* d_kind), k.kappa, k.chi2red, k.converged,
%   k.reason, k.errorMethod.
kappa = 1;
if isfield(spec.at, 'kappa')
  kappa = p(spec.at.kappa);
end
a0 = max(start.Ngreen + start.Nboth, 1e-6);
b0 = max(start.Nred + start.Nboth, 1e-6);
q0 = [log(a0); log(b0); start.Nboth; log(start.tauDgreen); log(start.tauDred); log(start.tauDcross)];
lo = [-Inf; -Inf; -Inf; log(timeBounds(:, 1))];
hi = [Inf; Inf; Inf; log(timeBounds(:, 2))];
if kappaFree
  q0 = [q0; log(kappa)];
  lo = [lo; -Inf];
  hi = [hi; Inf];
end
q0 = min(max(q0, lo), hi);
model = @(q, c, t) curve_of(q, c, t, spec, p, rates, signal, crosstalk, kappa, kappaFree);
residuals = @(q) all_residuals(q, data.t, data.y, data.s, model);
[q, chi2, J, ~, converged, reason] = kv.fit.lm(residuals, q0, lo, hi);
lags = numel(residuals(q));
free = sum(lo < hi);
chi2red = chi2 / (lags - free);
values = numbers_of(q, signal, crosstalk);
names = fieldnames(values);
errors = struct();
replicaCount = numel(data.Y);
if replicaCount > 0
  groups = size(data.Y{1}, 2);
  stopped = 0;
  for n = groups:-1:1
    y = cell(1, 3);
    s = cell(1, 3);
    t = cell(1, 3);
    for c = 1:3
      ok = isfinite(data.Y{c}(:, n)) & isfinite(data.S{c}(:, n)) & data.S{c}(:, n) > 0;
      t{c} = data.t{c}(ok);
      y{c} = data.Y{c}(ok, n);
      s{c} = data.S{c}(ok, n);
    end
    [qn, ~, ~, ~, done] = kv.fit.lm(@(v) all_residuals(v, t, y, s, model), q, lo, hi);
    stopped = stopped + ~done;
    replicas(n) = numbers_of(qn, signal, crosstalk); %#ok<AGROW>
  end
  errors = kv.fit.replica_errors(@(n) replicas(n), groups);
  errorMethod = sprintf('jackknife over %d segments', groups);
  if stopped > 0 && converged
    converged = false;
    reason = sprintf('%d of the %d fits with one segment left out stopped without converging', stopped, groups);
  end
else
  errorMethod = 'Jacobian (scaled by chi2red), propagated';
  where = find(lo < hi);
  information = J(:, where)' * J(:, where);
  covariance = zeros(numel(q));
  if all(isfinite(information(:))) && rcond(information) > 1e-15
    covariance(where, where) = inv(information) * chi2red;
  else
    covariance(where, where) = NaN;
  end
  for j = 1:numel(names)
    gradient = zeros(1, numel(q));
    for i = where(:)'
      h = 1e-6 * max(abs(q(i)), 1);
      shifted = q;
      shifted(i) = q(i) + h;
      v = numbers_of(shifted, signal, crosstalk);
      gradient(i) = (v.(names{j}) - values.(names{j})) / h;
    end
    errors.(names{j}) = sqrt(gradient * covariance * gradient');
  end
end
fits = cell(1, 3);
shares = zeros(3, 3);
for c = 1:3
  fits{c} = model(q, c, data.t{c});
  [~, shares(c, :)] = curve_of(q, c, [], spec, p, rates, signal, crosstalk, kappa, kappaFree);
end
kappaValue = kappa;
if kappaFree
  kappaValue = exp(q(7));
end
k = struct('values', values, 'errors', errors, 'fit', {fits}, 'shares', shares, 'chi2red', chi2red, 'kappa', kappaValue, ...
  'converged', converged, 'reason', reason, 'errorMethod', errorMethod);

function r = all_residuals(q, t, y, s, model)
r = [];
for c = 1:3
  r = [r; (y{c} - model(q, c, t{c})) ./ s{c}]; %#ok<AGROW>
end

function [G, shares] = curve_of(q, c, t, spec, p, rates, F, x, kappa, kappaFree)
a = exp(q(1));   % Ng + Nb
b = exp(q(2));   % Nr + Nb
Nb = q(3);
Ng = a - Nb;
Nr = b - Nb;
if kappaFree
  kappa = exp(q(7));
end
if isfield(spec.at, 'kappa')
  p(spec.at.kappa) = kappa;
end
p(spec.at.N) = 1;
p(spec.at.Ginf) = 0;
shape = @(tauD) kv.fit.model_curve(spec, set_time(p, spec.at.tauD, tauD), t);
epsG = F(1) / a;
epsR = (F(2) - x * F(1)) / b;
share = F ./ rates;
switch c
  case 1
    shares = share(1)^2 * [Ng, 0, Nb] / a^2;
  case 2
    shares = share(2)^2 * [Ng * (x * epsG)^2, Nr * epsR^2, Nb * (epsR + x * epsG)^2] / F(2)^2;
  otherwise
    shares = share(1) * share(2) * epsG * [Ng * x * epsG, 0, Nb * (epsR + x * epsG)] / (F(1) * F(2));
end
if isempty(t)
  G = [];
  return;
end
G = 1 + shares(1) * shape(exp(q(4))) + shares(2) * shape(exp(q(5))) + shares(3) * shape(exp(q(6)));

function v = numbers_of(q, F, x)
a = exp(q(1));
b = exp(q(2));
Nb = q(3);
v = struct('Ngreen', a - Nb, 'Nred', b - Nb, 'Nboth', Nb, 'fractionGreenBound', Nb / a, ...
  'fractionRedBound', Nb / b, 'brightnessGreen', F(1) / a, 'brightnessRed', (F(2) - x * F(1)) / b, ...
  'tauDgreen', exp(q(4)), 'tauDred', exp(q(5)), 'tauDcross', exp(q(6)));

function p = set_time(p, at, tauD)
p(at) = tauD;
