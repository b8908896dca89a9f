function f = fit_column(r, spec, opts)
%FIT_COLUMN  korvane_fit for the one column opts.columns of r.
c = opts.columns;
tau = double(r.tau(:));
G = double(r.G(:, c));
[channelA, channelB] = fit_channels(r, c);
rates = [NaN NaN];
if isfield(r, 'countRate') && isnumeric(r.countRate) && numel(r.countRate) >= 2
  rates = double(r.countRate(:)');
  rates = rates([channelA channelB]);
end
elapsed = NaN;
if isfield(r, 'elapsed') && isnumeric(r.elapsed) && isscalar(r.elapsed)
  elapsed = double(r.elapsed);
end

% ---- weights and the lags to fit
[sigma, weighting] = fit_weights(r, c, opts.weights, tau, G, rates, elapsed);
usable = isfinite(G) & isfinite(tau) & isfinite(sigma) & sigma > 0;
if isempty(opts.lagRange)
  first = find(usable, 1);
  last = find(usable, 1, 'last');
  used = false(size(tau));
  used(first:last) = true;
  used = used & usable;
else
  used = usable & tau >= opts.lagRange(1) & tau <= opts.lagRange(2);
end

% ---- parameters: free or fixed, bounds, starts
names = spec.names;
parameterCount = numel(names);
free = ~spec.fixedByDefault;
free(ismember(names, opts.free)) = true;
free(ismember(names, opts.fixNames)) = false;
lowerBound = spec.lower;
upperBound = spec.upper;
lowerBound = override(lowerBound, names, opts.lower);
upperBound = override(upperBound, names, opts.upper);
bad = find(lowerBound > upperBound | (spec.logScale & lowerBound < 0), 1);
if ~isempty(bad)
  error('korvane:fit:badBounds', ...
    'korvane_fit: the bounds of %s are [%g %g]; pass Lower <= Upper (and >= 0 for a time, N or kappa)', ...
    names{bad}, lowerBound(bad), upperBound(bad));
end
fixedGiven = fieldnames(opts.fixed);
free(ismember(names, fixedGiven)) = false;
freeCount = sum(free);
if sum(used) <= freeCount
  error('korvane:fit:tooFewLags', ...
    ['korvane_fit: %d lags with finite G and weight in the lag range, for %d free parameters; ' ...
     'widen LagRange or measure longer'], sum(used), freeCount);
end
t = tau(used);
y = G(used);
s = sigma(used);
starts = fit_starts(spec, t, y);
given = override(nan(1, parameterCount), names, opts.start);
given = override(given, names, opts.fixed);
for k = find(~isnan(given))
  starts(:, k) = given(k);
end
if ~isempty(opts.start) && numel(fieldnames(opts.start)) > 0
  starts = starts(1, :);   % the user's start, once
end
for k = find(free)
  if ~isnan(given(k)) && (given(k) < lowerBound(k) || given(k) > upperBound(k))
    error('korvane:fit:badBounds', ...
      'korvane_fit: the start %g of %s lies outside its bounds [%g %g]; pass a start within them', ...
      given(k), names{k}, lowerBound(k), upperBound(k));
  end
  starts(:, k) = min(max(starts(:, k), lowerBound(k)), upperBound(k));
end

% ---- the search: in log(p) for the scale parameters, p for the others;
% with a dark state, tauT is searched as log(tauT / tauD) <= 0 unless its
% bounds are given: a dark state slower than diffusion trades off with N
% and T (T -> 1, N -> large) and is not what the model means
linked = 0;
if spec.triplet && free(spec.at.tauT) && free(spec.at.tauD) && ...
    ~isfield(opts.lower, 'tauT') && ~isfield(opts.upper, 'tauT')
  linked = spec.at.tauT;
end
coords = struct('logScale', spec.logScale, 'linked', linked, 'base', spec.at.tauD);
lo = to_search(lowerBound, coords);
hi = to_search(upperBound, coords);
if linked
  lo(linked) = -inf;
  hi(linked) = 0;
end
best = [];
for n = 1:size(starts, 1)
  p0 = starts(n, :);
  q0 = to_search(p0, coords);
  residuals = @(qFree) (y - fit_curve(spec, expand(qFree, p0, free, coords), t)) ./ s;
  [qFree, chi2, J, iterations, converged] = fit_lm(residuals, q0(free)', lo(free), hi(free));
  if isempty(best) || chi2 < best.chi2
    best = struct('p', expand(qFree, p0, free, coords), 'chi2', chi2, 'J', J, ...
      'iterations', iterations, 'converged', converged);
  end
end
p = best.p;
p(free) = min(max(p(free), lowerBound(free)), upperBound(free));   % exp(log(bound)) may round outside
dof = numel(y) - freeCount;
chi2red = best.chi2 / dof;
if ~best.converged
  warning('korvane:fit:notConverged', ...
    'korvane_fit: the search did not converge in %d steps; give starting values with Start', best.iterations);
end
% A free parameter at a bound (or a dark state faster than the first lag
% fitted) is not determined by the curve: its errors mean little.
for k = find(free)
  if spec.logScale(k)
    near = 1e-9 * [lowerBound(k) upperBound(k)];   % relative: a lower bound 0 is never reached
  else
    near = 1e-9 * max(abs([lowerBound(k) upperBound(k)]), 1);
  end
  atBound = p(k) <= lowerBound(k) + near(1) || p(k) >= upperBound(k) - near(2);
  if linked == k
    atBound = atBound || p(k) >= p(coords.base) * (1 - 1e-9);
  end
  if atBound
    warning('korvane:fit:atBound', ...
      ['korvane_fit: %s = %g ended at its bound; the curve does not determine it: fix it ' ...
       '(Fixed), change its bounds or choose a model without it'], names{k}, p(k));
  end
end
if spec.triplet && free(spec.at.tauT) && p(spec.at.tauT) < t(1)
  warning('korvane:fit:atBound', ...
    ['korvane_fit: tauT = %g is shorter than the first lag fitted (%g s): the dark state is not ' ...
     'resolved; fix T or fit a model without ''+T'''], p(spec.at.tauT), t(1));
end

% ---- errors from the Jacobian, scaled by chi2red: the covariance in the
% search's coordinates (well conditioned: times in log), carried to natural
% units by the chain rule: dp/dq = p for q = log(p), and for a linked tauT
% (q = log(tauT / tauD)) dtauT/dq = tauT for both its own q and tauD's
where = find(free);
chain = zeros(parameterCount, numel(where));
for m = 1:numel(where)
  if spec.logScale(where(m))
    chain(where(m), m) = p(where(m));
  else
    chain(where(m), m) = 1;
  end
end
if linked
  chain(linked, where == coords.base) = p(linked);
end
jacobianErrors = zeros(1, parameterCount);
information = best.J' * best.J;
if rcond(information) > 1e-15
  covariance = chain * inv(information) * chain' * chi2red;
  jacobianErrors(free) = sqrt(diag(covariance(free, free)))';
else
  jacobianErrors(free) = NaN;   % parameters the curve cannot tell apart
end

% ---- errors from the spread over segments: a jackknife
[segmentG, segmentCount] = fit_segments(r, c);
jackknifeErrors = [];
if opts.jackknife && segmentCount >= 3
  replicas = zeros(segmentCount, parameterCount);
  q0 = to_search(p, coords);
  for n = 1:segmentCount
    others = segmentG(used, [1:n - 1, n + 1:segmentCount]);
    yi = mean(others, 2);
    if strcmp(weighting, 'sem')
      si = fit_smooth_sem(std(others, 0, 2) / sqrt(segmentCount - 1));
    else
      si = s;
    end
    ok = isfinite(yi) & isfinite(si) & si > 0;
    residuals = @(qFree) (yi(ok) - fit_curve(spec, expand(qFree, p, free, coords), t(ok))) ./ si(ok);
    qFree = fit_lm(residuals, q0(free)', lo(free), hi(free));
    replicas(n, :) = expand(qFree, p, free, coords);
  end
  deviation = replicas - ones(segmentCount, 1) * mean(replicas, 1);
  jackknifeErrors = sqrt((segmentCount - 1) / segmentCount * sum(deviation .^ 2, 1));
  jackknifeErrors(~free) = 0;
  errorMethod = sprintf('jackknife over %d segments', segmentCount);
else
  errorMethod = 'Jacobian (scaled by chi2red)';
  if opts.jackknife
    warning('korvane:fit:fewSegments', ...
      ['korvane_fit: %d valid segments, too few for errors from their spread: the errors are the ' ...
       'Jacobian ones, which understate the uncertainty; measure with 10 or more segments'], segmentCount);
  end
end

% ---- short segments bias the slow times: each segment is normalised by
% its own mean rate, whose variance grows with the amplitude 1/N and the
% share tauD / segment of the fluctuations it averages
slowest = max(p(strncmp(names, 'tauD', 4)));
needed = 1e4 * slowest * max(1, 2 / p(spec.at.N));
segmentLength = fit_segment_length(r, elapsed);
if segmentLength < needed
  warning('korvane:fit:shortSegments', ...
    ['korvane_fit: segments of %.3g s are shorter than 1e4 * tauD * max(1, 2 / N) = %.3g s: G at ' ...
     'long lags and so tauD come out low; measure segments of at least %.3g s'], segmentLength, needed, needed);
end

% ---- the result
fitted = fit_curve(spec, p, t);
values = struct();
errors = struct();
errorsJacobian = struct();
for k = 1:parameterCount
  values.(names{k}) = p(k);
  errorsJacobian.(names{k}) = jacobianErrors(k);
  if isempty(jackknifeErrors)
    errors.(names{k}) = jacobianErrors(k);
  else
    errors.(names{k}) = jackknifeErrors(k);
  end
end
background = opts.background;
if ~isempty(background)
  background = background([channelA channelB]);
end
[values, errors, errorsJacobian] = fit_derived(spec, values, errors, errorsJacobian, ...
  rates, background, opts.focusRadius, opts.focusHeight);

label = sprintf('column %d', c);
if isfield(r, 'columns') && iscell(r.columns) && numel(r.columns) >= c
  label = r.columns{c};
end
f = struct('model', spec.name, 'column', label, 'parameters', {names}, 'free', {names(free)}, ...
  'values', values, 'errors', errors, 'errorsJacobian', errorsJacobian, 'errorMethod', errorMethod, ...
  'chi2red', chi2red, 'dof', dof, 'tau', t, 'G', y, 'sigma', s, 'fit', fitted, ...
  'residuals', y - fitted, 'weightedResiduals', (y - fitted) ./ s, 'lagRange', [t(1) t(end)], ...
  'weighting', weighting, 'background', opts.background, 'converged', best.converged, ...
  'iterations', best.iterations);

function v = override(v, names, given)
fields = fieldnames(given);
for k = 1:numel(fields)
  v(strcmp(names, fields{k})) = double(given.(fields{k}));
end

function q = to_search(p, coords)
% The search's coordinates of the full parameter vector p.
q = p;
q(coords.logScale) = log(p(coords.logScale));
if coords.linked
  q(coords.linked) = log(p(coords.linked) / p(coords.base));
end

function p = expand(qFree, p, free, coords)
% The full parameter vector: p with the free ones from the search's qFree.
where = find(free);
q = qFree(:)';
searchedLog = coords.logScale(where);
q(searchedLog) = exp(q(searchedLog));
p(where) = q;
if coords.linked
  p(coords.linked) = p(coords.linked) * p(coords.base);
end
