function x = fccs_cross(g, curves, model, lowest)
%FCCS_CROSS  The cross-correlation of korvane_fccs: its lags, G and sigma
%   (those of the auto-correlations' fit, kv.fit.weights' 'sem' weights),
%   and a function x.amplitude(tauD) for its signed amplitude A, G - 1 =
%   A * shape(tau; tauD) by weighted linear least squares, on the whole
%   curve and with each segment left out. The shape has the green curve's
%   kappa and dark state. x.best(lowest, highest) is the diffusion time of
%   least chi^2 within [lowest highest] (a grid in log, then golden-section
%   steps), for the whole curve and for each replica.
%   x.replicaY / x.replicaS: G and sigma with segment n left out (pooled
%   over the others as korvane_fit's jackknife pools them), [] without
%   segments or without a jackknife.
spec = kv.fit.models(model);
p = spec.defaultValue;
for name = spec.names
  p(strcmp(spec.names, name{1})) = g.curves(1).values.(name{1});
end
p(spec.at.N) = 1;
p(spec.at.Ginf) = 0;
shapeAt = @(t, tauD) kv.fit.model_curve(spec, set_time(p, spec.at.tauD, tauD), t);
tau = double(curves.tau(:));
G = double(curves.G(:, 3));
span = g.curves(1).lagRange;
sigma = kv.fit.weights(curves, 3, 'sem', tau, G, kv.result.channel_rates(curves), double(curves.elapsed));
rows = isfinite(G) & isfinite(sigma) & sigma > 0 & tau >= span(1) & tau <= span(2);
x = struct('tau', tau(rows), 'G', G(rows), 'sigma', sigma(rows), 'rows', rows, 'shapeAt', shapeAt, ...
  'replicaY', [], 'replicaS', []);
if isfield(g.replicas, 'N') && numel(curves.segments) >= 3
  [segmentG, count, rateA, rateB, times] = kv.fit.segments(curves, 3);
  x.replicaY = NaN(sum(rows), count);
  x.replicaS = NaN(sum(rows), count);
  for n = 1:count
    kept = [1:n - 1, n + 1:count];
    [pooled, sem] = kv.result.pool(segmentG(:, kept), rateA(kept), rateB(kept), times(kept));
    s = kv.fit.smooth_sem(sem);
    x.replicaY(:, n) = pooled(rows);
    x.replicaS(:, n) = s(rows);
  end
end

function p = set_time(p, at, tauD)
p(at) = tauD;
