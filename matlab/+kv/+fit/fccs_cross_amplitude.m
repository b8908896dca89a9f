function [amplitude, tauD, replicas, replicaTimes] = fccs_cross_amplitude(g, curves, model)
%FCCS_CROSS_AMPLITUDE  The amplitude A of the cross-correlation, G - Ginf =
%   A * shape(tau; tauD), as a signed number: for each diffusion time the
%   amplitude is the weighted linear least-squares one, and the diffusion
%   time is the one of least chi^2 within the lags fitted (a grid in log,
%   then golden-section steps). The shape has the green curve's kappa and
%   dark state. replicas(n) and replicaTimes(n): the same with segment n
%   left out (the others pooled over their time, as korvane_fit's
%   jackknife pools them, and their smoothed standard error), [] without
%   segments.
cross = g.curves(3);
spec = kv.fit.models(model);
p = spec.defaultValue;
for name = spec.names
  p(strcmp(spec.names, name{1})) = g.curves(1).values.(name{1});
end
p(spec.at.N) = 1;
p(spec.at.Ginf) = 0;
shapeAt = @(t, tauD) kv.fit.model_curve(spec, set_time(p, spec.at.tauD, tauD), t);
Ginf = cross.values.Ginf;
[amplitude, tauD] = best_amplitude(cross.tau, cross.G - Ginf, cross.sigma, shapeAt);
replicas = [];
replicaTimes = [];
count = numel(curves.segments);
if ~isfield(g.replicas, 'N') || count < 3
  return;
end
rows = ismember(curves.tau, cross.tau);
[segmentG, count, rateA, rateB, times] = kv.fit.segments(curves, 3);
stack = segmentG(rows, :);
replicas = zeros(count, 1);
replicaTimes = zeros(count, 1);
for n = 1:count
  kept = [1:n - 1, n + 1:count];
  [pooled, sem] = kv.result.pool(stack(:, kept), rateA(kept), rateB(kept), times(kept));
  y = pooled - Ginf;
  if strcmp(cross.weighting, 'sem')
    s = kv.fit.smooth_sem(sem);
  else
    s = cross.sigma;
  end
  ok = isfinite(y) & isfinite(s) & s > 0;
  [replicas(n), replicaTimes(n)] = best_amplitude(cross.tau(ok), y(ok), s(ok), shapeAt);
end

function p = set_time(p, at, tauD)
p(at) = tauD;

function [amplitude, tauD] = best_amplitude(t, y, s, shapeAt)
w = 1 ./ s .^ 2;
logTimes = linspace(log(t(1)), log(t(end)), 61);
chi2 = zeros(size(logTimes));
for k = 1:numel(logTimes)
  chi2(k) = profile_chi2(t, y, w, shapeAt, exp(logTimes(k)));
end
[~, k] = min(chi2);
lo = logTimes(max(k - 1, 1));
hi = logTimes(min(k + 1, numel(logTimes)));
golden = (sqrt(5) - 1) / 2;
for step = 1:40
  a = hi - golden * (hi - lo);
  b = lo + golden * (hi - lo);
  if profile_chi2(t, y, w, shapeAt, exp(a)) < profile_chi2(t, y, w, shapeAt, exp(b))
    hi = b;
  else
    lo = a;
  end
end
tauD = exp((lo + hi) / 2);
[~, amplitude] = profile_chi2(t, y, w, shapeAt, tauD);

function [chi2, amplitude] = profile_chi2(t, y, w, shapeAt, tauD)
shape = shapeAt(t, tauD);
amplitude = sum(w .* y .* shape) / sum(w .* shape .^ 2);
chi2 = sum(w .* (y - amplitude * shape) .^ 2);
