function [fits, replicas] = curves(results, columns, spec, opts, shared)
%CURVES  Fits spec to one or several curves at once: curve k is column
%   columns(k) of results(k). Each curve has its own parameters except those
%   named in the cell shared, which all curves have in common; with one
%   curve and nothing shared this is the ordinary fit of one column.
%   fits(k) is curve k's fit in the layout korvane_fit returns for one
%   column; replicas(n, k, :) its parameters with jackknife group n left out
%   (group n: the n-th valid segment of every result), [] without them.
%
%   The steps: each curve's data and weights, the parameters' bounds, the
%   layout of the search vector (shared parameters once), the starts, the
%   multistart search, the warnings on the optimum, the errors from the
%   Jacobian and from the jackknife, and the results per curve.
curveCount = numel(columns);
for k = curveCount:-1:1
  curves(k) = curve_data(results(k), columns(k), opts);
end
bounds = parameter_bounds(spec, opts);
layout = search_layout(spec, opts, bounds.free, shared, curveCount);
check_lag_count(curves, layout);
starts = start_values(spec, opts, curves, bounds, layout);
best = search(spec, curves, bounds, layout, starts);
warn_about_optimum(spec, curves, bounds, layout, best);
loose = undetermined(spec, layout, best);
jacobianErrors = jacobian_errors(best, layout, loose);
[jackknifeErrors, replicas, errorMethod] = jackknife(spec, curves, bounds, layout, best, opts);
warn_about_short_segments(spec, curves, best);
limits = profile_limits(spec, curves, bounds, layout, best, loose, widening(jacobianErrors, jackknifeErrors));
fits = curve_results(spec, curves, bounds, layout, best, jacobianErrors, jackknifeErrors, errorMethod, opts, limits);

function curve = curve_data(r, c, opts)
% Column c of r: the lags, G and the weight of each lag, the lags to fit,
% the column's count rates and the valid segments.
tau = double(r.tau(:));
G = double(r.G(:, c));
[channelA, channelB] = kv.result.channels(r, c);
rates = [NaN NaN];
if isfield(r, 'countRate') && isnumeric(r.countRate) && numel(r.countRate) >= 2
  rates = double(r.countRate(1:2));
  rates = rates(:)';
end
rates = kv.result.channel_rates(r, rates);   % a component's own rate, with lifetime filters
rates = rates([channelA channelB]);
elapsed = NaN;
if isfield(r, 'elapsed') && isnumeric(r.elapsed) && isscalar(r.elapsed)
  elapsed = double(r.elapsed);
end
[sigma, weighting] = kv.fit.weights(r, c, opts.weights, tau, G, rates, elapsed);
usable = isfinite(G) & isfinite(tau) & isfinite(sigma) & sigma > 0;
% A recorded file's G shows the instrument below this lag (see korvane_fit).
instrument = 0;
if isfield(r, 'instrumentLag') && isnumeric(r.instrumentLag) && isscalar(r.instrumentLag) && ...
    isfinite(r.instrumentLag) && r.instrumentLag > 0
  instrument = double(r.instrumentLag);
end
if isempty(opts.lagRange)
  first = find(usable & tau >= instrument, 1);
  last = find(usable, 1, 'last');
  used = false(size(tau));
  used(first:last) = true;
  used = used & usable;
else
  used = usable & tau >= opts.lagRange(1) & tau <= opts.lagRange(2);
  if instrument > 0 && any(used & tau < instrument)
    warning('korvane:fit:instrumentLags', ...
      ['korvane_fit: the lags fitted begin at %.3g s, below %.3g s, where the recording shows its ' ...
       'instrument (dead time, afterpulsing, laser pulses) more than the sample; begin LagRange above it.'], ...
      tau(find(used, 1)), instrument);
  end
end
label = kv.result.column_names(r, c);   % a component's name, with lifetime filters
label = label{1};
[segmentG, segmentCount, rateA, rateB, times] = kv.fit.segments(r, c);
curve = struct('source', kv.result.origin(r), 't', tau(used), 'y', G(used), 's', sigma(used), 'used', used, 'weighting', weighting, ...
  'rates', rates, 'channels', [channelA channelB], 'elapsed', elapsed, 'label', label, ...
  'measurementTime', kv.fit.measurement_time(r, elapsed), 'segmentG', segmentG, 'segmentCount', segmentCount, ...
  'segmentRates', [rateA; rateB], 'segmentTimes', times);

function bounds = parameter_bounds(spec, opts)
% Which parameters are free, and the bounds of each.
names = spec.names;
free = ~spec.fixedByDefault;
free(ismember(names, opts.free)) = true;
free(ismember(names, opts.fixNames)) = false;
lowerBound = override(spec.lower, names, opts.lower);
upperBound = override(spec.upper, names, opts.upper);
bad = find(lowerBound > upperBound | (spec.logScale & lowerBound < 0), 1);
if ~isempty(bad)
  error('korvane:fit:badBounds', ...
    'korvane_fit: the bounds of %s are [%g %g]; pass Lower <= Upper (and >= 0 for a time, N or kappa)', ...
    names{bad}, lowerBound(bad), upperBound(bad));
end
free(ismember(names, fieldnames(opts.fixed))) = false;
bounds = struct('free', free, 'lower', lowerBound, 'upper', upperBound);

function layout = search_layout(spec, opts, free, shared, curveCount)
% Where each curve's free parameters sit in the search vector q: a shared
% one once, the others once per curve. The search runs in log(p) for the
% scale parameters, p for the others; with a dark state, tauT is searched
% as log(tauT / tauD) <= 0 unless its bounds are given (a dark state slower
% than diffusion trades off with N and T, T -> 1, N -> large, and is not
% what the model means), and only when tauT and tauD are both shared or
% both not, so that a shared coordinate means one value.
isShared = ismember(spec.names, shared);
linked = 0;
if spec.triplet && free(spec.at.tauT) && free(spec.at.tauD) && ...
    ~isfield(opts.lower, 'tauT') && ~isfield(opts.upper, 'tauT') && ...
    isShared(spec.at.tauT) == isShared(spec.at.tauD)
  linked = spec.at.tauT;
end
index = zeros(curveCount, numel(spec.names));
count = 0;
for k = 1:curveCount
  for j = find(free)
    if isShared(j) && k > 1
      index(k, j) = index(1, j);
    else
      count = count + 1;
      index(k, j) = count;
    end
  end
end
coords = struct('logScale', spec.logScale, 'linked', linked, 'base', spec.at.tauD);
layout = struct('free', free, 'shared', isShared & free, 'index', index, 'count', count, 'coords', coords);

function check_lag_count(curves, layout)
lags = 0;
for k = 1:numel(curves)
  lags = lags + numel(curves(k).y);
end
if lags <= layout.count
  error('korvane:fit:tooFewLags', ...
    ['korvane_fit: %d lags with finite G and weight in the lag range, for %d free parameters; ' ...
     'widen LagRange (in seconds, e.g. [1e-6 1]) or measure longer'], lags, layout.count);
end

function starts = start_values(spec, opts, curves, bounds, layout)
% starts{n} holds the n-th start of every curve, one row per curve: the
% guesses of kv.fit.starts from each curve, the user's Start and Fixed values,
% a shared parameter at the geometric mean (times) or mean of the curves'
% guesses, all within the bounds.
names = spec.names;
parameterCount = numel(names);
given = override(nan(1, parameterCount), names, opts.start);
given = override(given, names, opts.fixed);
for k = find(bounds.free)
  if ~isnan(given(k)) && (given(k) < bounds.lower(k) || given(k) > bounds.upper(k))
    error('korvane:fit:badBounds', ...
      'korvane_fit: the start %g of %s lies outside its bounds [%g %g]; pass a start within them', ...
      given(k), names{k}, bounds.lower(k), bounds.upper(k));
  end
end
curveCount = numel(curves);
for k = curveCount:-1:1
  guesses = kv.fit.starts(spec, curves(k).t, curves(k).y);
  for j = find(~isnan(given))
    guesses(:, j) = given(j);
  end
  if ~isempty(opts.start) && numel(fieldnames(opts.start)) > 0
    guesses = guesses(1, :);   % the user's start, once
  end
  for j = find(bounds.free)
    guesses(:, j) = min(max(guesses(:, j), bounds.lower(j)), bounds.upper(j));
  end
  perCurve{k} = guesses;
end
starts = cell(1, size(perCurve{1}, 1));
for n = 1:numel(starts)
  P = zeros(curveCount, parameterCount);
  for k = 1:curveCount
    P(k, :) = perCurve{k}(n, :);
  end
  for j = find(layout.shared)
    if spec.logScale(j)
      P(:, j) = exp(mean(log(P(:, j))));
    else
      P(:, j) = mean(P(:, j));
    end
  end
  starts{n} = P;
end

function best = search(spec, curves, bounds, layout, starts)
% The Levenberg-Marquardt search from every start; the lowest chi^2 wins.
[lo, hi] = search_bounds(bounds, layout);
best = [];
for n = 1:numel(starts)
  P0 = starts{n};
  q0 = to_search(P0, layout);
  residuals = @(q) all_residuals(spec, curves, expand(q, P0, layout));
  [q, chi2, J, iterations, converged, reason] = kv.fit.lm(residuals, q0, lo, hi);
  if isempty(best) || chi2 < best.chi2 || ~isfinite(best.chi2)
    best = struct('P', expand(q, P0, layout), 'chi2', chi2, 'J', J, 'iterations', iterations, ...
      'converged', converged, 'reason', reason);
  end
end
free = layout.free;
for k = 1:numel(curves)
  % exp(log(bound)) may round outside the bounds
  best.P(k, free) = min(max(best.P(k, free), bounds.lower(free)), bounds.upper(free));
end

function [lo, hi] = search_bounds(bounds, layout)
lo = zeros(layout.count, 1);
hi = zeros(layout.count, 1);
for j = find(layout.free)
  bound = to_search_values(bounds.lower, bounds.upper, j, layout);
  lo(layout.index(:, j)) = bound(1);
  hi(layout.index(:, j)) = bound(2);
end

function bound = to_search_values(lower, upper, j, layout)
bound = [lower(j) upper(j)];
if layout.coords.logScale(j)
  bound = log(bound);
end
if layout.coords.linked == j
  bound = [-inf 0];
end

function r = all_residuals(spec, curves, P)
% The weighted residuals of every curve, one after the other.
r = [];
for k = 1:numel(curves)
  t = curves(k).t;
  r = [r; (curves(k).y - kv.fit.model_curve(spec, P(k, :), t)) ./ curves(k).s]; %#ok<AGROW>
end

function q = to_search(P, layout)
% The search vector of the parameters P (one row per curve).
q = zeros(layout.count, 1);
coords = layout.coords;
for k = size(P, 1):-1:1
  p = P(k, :);
  v = p;
  v(coords.logScale) = log(p(coords.logScale));
  if coords.linked
    v(coords.linked) = log(p(coords.linked) / p(coords.base));
  end
  where = find(layout.free);
  q(layout.index(k, where)) = v(where);
end

function P = expand(q, P, layout)
% The parameters of every curve: P with the free ones from the search vector q.
coords = layout.coords;
where = find(layout.free);
searchedLog = coords.logScale(where);
for k = 1:size(P, 1)
  v = q(layout.index(k, where))';
  v(searchedLog) = exp(v(searchedLog));
  P(k, where) = v;
  if coords.linked
    P(k, coords.linked) = P(k, coords.linked) * P(k, coords.base);
  end
end

function warn_about_optimum(spec, curves, bounds, layout, best)
% A search that did not converge; a free parameter at a bound (or a dark
% state faster than the first lag fitted), which the curve does not
% determine, so its errors mean little.
names = spec.names;
if ~best.converged
  if isempty(strfind(best.reason, 'steps did not converge'))
    warning('korvane:fit:notConverged', ...
      ['korvane_fit: the search stopped after %d steps without converging: %s; give starting values ' ...
       'with Start, or narrow the bounds (Lower, Upper)'], best.iterations, best.reason);
  else
    warning('korvane:fit:notConverged', ...
      'korvane_fit: the search did not converge in %d steps; give starting values with Start', best.iterations);
  end
end
curveCount = numel(curves);
for c = 1:curveCount
  which = '';
  if curveCount > 1
    which = sprintf(' (%s)', curves(c).label);
  end
  p = best.P(c, :);
  for k = find(bounds.free)
    if layout.shared(k) && c > 1
      continue;
    end
    if spec.logScale(k)
      near = 1e-9 * [bounds.lower(k) bounds.upper(k)];   % relative: a lower bound 0 is never reached
    else
      near = 1e-9 * max(abs([bounds.lower(k) bounds.upper(k)]), 1);
    end
    atBound = p(k) <= bounds.lower(k) + near(1) || p(k) >= bounds.upper(k) - near(2);
    if layout.coords.linked == k
      atBound = atBound || p(k) >= p(layout.coords.base) * (1 - 1e-9);
    end
    if atBound
      warning('korvane:fit:atBound', ...
        ['korvane_fit: %s = %g%s ended at its bound; the curve does not determine it: fix it ' ...
         '(Fixed), change its bounds or choose a model without it'], names{k}, p(k), which);
    end
  end
  if spec.triplet && bounds.free(spec.at.tauT) && p(spec.at.tauT) < curves(c).t(1)
    warning('korvane:fit:atBound', ...
      ['korvane_fit: tauT = %g%s is shorter than the first lag fitted (%g s): the dark state is not ' ...
       'resolved; fix T or fit a model without ''+T'''], p(spec.at.tauT), which, curves(c).t(1));
  end
end

function loose = undetermined(spec, layout, best)
% The search coordinates of scale parameters (searched in log) that the
% curves do not determine: even alone, with every other parameter held,
% their error in log would exceed 1 (a factor e), as for kappa run away to
% 1e12, where the 3D shape no longer depends on it. Their jackknife spread
% would be small, since every replica runs away alike.
loose = false(layout.count, 1);
if ~all(isfinite(best.J(:))) || ~isfinite(best.chi2)
  return;   % a search that stopped where the model is not finite: no errors at all
end
chi2red = best.chi2 / max(size(best.J, 1) - layout.count, 1);
for j = find(layout.free & spec.logScale)
  if layout.coords.linked == j
    continue;
  end
  for i = unique(layout.index(:, j))'
    column = best.J(:, i);
    loose(i) = sqrt(chi2red) > norm(column);
  end
end

function errors = jacobian_errors(best, layout, loose)
% The covariance in the search's coordinates (well conditioned: times in
% log), scaled by chi2red and carried to natural units by the chain rule:
% dp/dq = p for q = log(p), and for a linked tauT (q = log(tauT / tauD))
% dtauT/dq = tauT for both its own q and tauD's. One row per curve. The
% coordinates the curves do not determine are left out (error Inf).
[curveCount, parameterCount] = size(best.P);
errors = zeros(curveCount, parameterCount);
information = best.J(:, ~loose)' * best.J(:, ~loose);
chi2red = best.chi2 / (size(best.J, 1) - layout.count);
invertible = all(isfinite(information(:))) && rcond(information) > 1e-15;
if invertible
  inverse = zeros(layout.count);
  inverse(~loose, ~loose) = inv(information);
end
where = find(layout.free);
coords = layout.coords;
for k = 1:curveCount
  p = best.P(k, :);
  chain = zeros(parameterCount, layout.count);
  for j = where
    if coords.logScale(j)
      chain(j, layout.index(k, j)) = p(j);
    else
      chain(j, layout.index(k, j)) = 1;
    end
  end
  if coords.linked
    chain(coords.linked, layout.index(k, coords.base)) = p(coords.linked);
  end
  if invertible
    covariance = chain * inverse * chain' * chi2red;
    errors(k, where) = sqrt(abs(diag(covariance(where, where))))';
    errors(k, where(any(chain(where, loose) ~= 0, 2))) = Inf;
  else
    errors(k, where) = NaN;   % parameters the curves cannot tell apart
  end
end

function factor = widening(jacobianErrors, jackknifeErrors)
% How much wider the jackknife's variances are than the Jacobian's for the
% parameters the curves determine (the median ratio, at least 1): the lags
% of a multi-tau curve are correlated, so chi^2 rises faster than its
% spread allows, and a profile's rise of chi^2 is scaled by this.
factor = 1;
if isempty(jackknifeErrors)
  return;
end
ratio = (jackknifeErrors ./ jacobianErrors) .^ 2;
ratio = ratio(isfinite(ratio) & ratio > 0);
if ~isempty(ratio)
  factor = max(1, median(ratio));
end

function limits = profile_limits(spec, curves, bounds, layout, best, loose, widened)
% For each coordinate the curves do not determine, its one-sided 95 %
% bound from the profile of chi^2 (the others fitted anew at each value):
% where chi^2 has risen by 2.71 chi2red (times the jackknife's widening)
% on the side where it rises at all; towards the other side nothing
% limits it. limits(k, j, :) is curve
% k's [lower upper] of parameter j, NaN for the parameters determined.
[curveCount, parameterCount] = size(best.P);
limits = NaN(curveCount, parameterCount, 2);
if ~any(loose)
  return;
end
[lo, hi] = search_bounds(bounds, layout);
q0 = to_search(best.P, layout);
residuals = @(q) all_residuals(spec, curves, expand(q, best.P, layout));
chi2red = best.chi2 / max(size(best.J, 1) - layout.count, 1);
target = best.chi2 + 2.71 * chi2red * widened;
names = spec.names;
for i = find(loose)'
  [k, j] = find(layout.index == i, 1);
  rise = [profile_at(residuals, q0, lo, hi, i, q0(i) - 2), profile_at(residuals, q0, lo, hi, i, q0(i) + 2)];
  [~, side] = max(rise);
  direction = 2 * side - 3;   % -1: bounded below the value, +1: above
  inside = q0(i);
  outside = NaN;
  for step = 2 .^ (0:6)
    v = min(max(q0(i) + direction * step, lo(i)), hi(i));
    if profile_at(residuals, q0, lo, hi, i, v) > target
      outside = v;
      break;
    end
    inside = v;
    if v == lo(i) || v == hi(i)
      break;
    end
  end
  bound = [lo(i) hi(i)];
  if ~isnan(outside)
    for halving = 1:12
      middle = (inside + outside) / 2;
      if profile_at(residuals, q0, lo, hi, i, middle) > target
        outside = middle;
      else
        inside = middle;
      end
    end
    bound(side) = (inside + outside) / 2;
  end
  natural = bound;
  if layout.coords.logScale(j)
    natural = exp(bound);
  end
  for c = find(layout.index(:, j) == i)'
    limits(c, j, :) = reshape(natural, [1 1 2]);
  end
  which = '';
  if curveCount > 1
    which = sprintf(' (%s)', curves(k).label);
  end
  if isnan(outside)
    warning('korvane:fit:undetermined', ...
      ['korvane_fit: the curve does not determine %s%s (%g): its chi^2 stays flat over its whole range; ' ...
       'its error is Inf; fix it (Fixed) or choose a model without it'], names{j}, which, best.P(k, j));
  elseif side == 1
    warning('korvane:fit:undetermined', ...
      ['korvane_fit: the curve does not determine %s%s (%g): it sets only a lower bound, %s > %.3g ' ...
       '(95 %%, f.limits), and no upper one; its error is Inf; fix it (Fixed) at a value measured ' ...
       'otherwise, or measure longer'], names{j}, which, best.P(k, j), names{j}, natural(1));
  else
    warning('korvane:fit:undetermined', ...
      ['korvane_fit: the curve does not determine %s%s (%g): it sets only an upper bound, %s < %.3g ' ...
       '(95 %%, f.limits), and no lower one; its error is Inf; fix it (Fixed) at a value measured ' ...
       'otherwise, or measure longer'], names{j}, which, best.P(k, j), names{j}, natural(2));
  end
end

function chi2 = profile_at(residuals, q0, lo, hi, i, v)
% chi^2 with coordinate i held at v and the others fitted.
lo(i) = v;
hi(i) = v;
q0(i) = v;
[~, chi2] = kv.fit.lm(residuals, q0, lo, hi);

function [errors, replicas, errorMethod] = jackknife(spec, curves, bounds, layout, best, opts)
% Errors from the spread over segments: the fit repeated with one group of
% segments left out in turn (the n-th valid segment of every result; G and
% weights from the others, normalised over them as korvane_measure
% normalises r.G), error^2 = (S-1)/S * sum((p_n - mean(p_n))^2).
errors = [];
replicas = [];
counts = [curves.segmentCount];
curveCount = numel(curves);
if opts.jackknife && min(counts) >= 3
  groups = max(counts);
  parameterCount = numel(spec.names);
  replicas = zeros(groups, curveCount, parameterCount);
  q0 = to_search(best.P, layout);
  [lo, hi] = search_bounds(bounds, layout);
  stopped = 0;
  stoppedReason = '';
  for n = 1:groups
    left = curves;
    for k = 1:curveCount
      S = curves(k).segmentCount;
      kept = [1:min(n, S + 1) - 1, n + 1:S];
      [left(k).y, sem] = kv.result.pool(curves(k).segmentG(curves(k).used, kept), ...
        curves(k).segmentRates(1, kept), curves(k).segmentRates(2, kept), curves(k).segmentTimes(kept));
      if strcmp(curves(k).weighting, 'sem')
        left(k).s = kv.fit.smooth_sem(sem);
      end
      ok = isfinite(left(k).y) & isfinite(left(k).s) & left(k).s > 0;
      left(k).t = left(k).t(ok);
      left(k).y = left(k).y(ok);
      left(k).s = left(k).s(ok);
    end
    residuals = @(q) all_residuals(spec, left, expand(q, best.P, layout));
    [q, ~, ~, ~, converged, reason] = kv.fit.lm(residuals, q0, lo, hi);
    if ~converged
      stopped = stopped + 1;
      stoppedReason = reason;
    end
    replicas(n, :, :) = reshape(expand(q, best.P, layout), [1 curveCount parameterCount]);
  end
  errors = zeros(curveCount, parameterCount);
  for k = 1:curveCount
    own = reshape(replicas(:, k, :), [groups parameterCount]);
    deviation = own - ones(groups, 1) * mean(own, 1);
    errors(k, :) = sqrt((groups - 1) / groups * sum(deviation .^ 2, 1));
  end
  errors(:, ~layout.free) = 0;
  errorMethod = sprintf('jackknife over %d segments', groups);
  if stopped > 0
    warning('korvane:fit:notConverged', ...
      ['korvane_fit: %d of the %d fits with one segment left out stopped without converging (%s): ' ...
       'the jackknife errors are uncertain; give starting values with Start'], stopped, groups, stoppedReason);
  end
else
  errorMethod = 'Jacobian (scaled by chi2red)';
  if opts.jackknife
    warning('korvane:fit:fewSegments', ...
      ['korvane_fit: %d valid segments, too few for errors from their spread: the errors are the ' ...
       'Jacobian ones, which understate the uncertainty; measure with 10 or more segments'], min(counts));
  end
end

function warn_about_short_segments(spec, curves, best)
% A short measurement biases the slow times: G is normalised by the mean
% rate of the whole measurement, whose variance grows with the amplitude
% 1/N and the share tauD / measurement of the fluctuations it averages.
names = spec.names;
for k = 1:numel(curves)
  p = best.P(k, :);
  slowest = max(p(strncmp(names, 'tauD', 4)));
  needed = 1e4 * slowest * max(1, 2 / p(spec.at.N));
  measured = curves(k).measurementTime;
  if measured < needed
    warning('korvane:fit:shortSegments', ...
      ['korvane_fit: a measurement of %.3g s is shorter than 1e4 * tauD * max(1, 2 / N) = %.3g s: G at ' ...
       'long lags and so tauD come out low; measure at least %.3g s'], measured, needed, needed);
    return;
  end
end

function fits = curve_results(spec, curves, bounds, layout, best, jacobianErrors, jackknifeErrors, errorMethod, opts, limits)
% Each curve's fit in the layout of a fit of one column. With several
% curves, the shared parameters' degrees of freedom are shared out by the
% curves' numbers of lags, so that the curves' dof add up to the whole's.
names = spec.names;
curveCount = numel(curves);
lags = zeros(1, curveCount);
for k = 1:curveCount
  lags(k) = numel(curves(k).y);
end
ownFree = sum(layout.free & ~layout.shared);
sharedFree = sum(layout.shared);
for k = curveCount:-1:1
  p = best.P(k, :);
  t = curves(k).t;
  y = curves(k).y;
  s = curves(k).s;
  fitted = kv.fit.model_curve(spec, p, t);
  chi2 = sum(((y - fitted) ./ s) .^ 2);
  if curveCount == 1
    dof = lags(k) - layout.count;
  else
    dof = lags(k) - ownFree - sharedFree * lags(k) / sum(lags);
  end
  values = struct();
  errors = struct();
  errorsJacobian = struct();
  limitsOf = struct();
  for j = 1:numel(names)
    values.(names{j}) = p(j);
    errorsJacobian.(names{j}) = jacobianErrors(k, j);
    if isempty(jackknifeErrors)
      errors.(names{j}) = jacobianErrors(k, j);
    else
      errors.(names{j}) = jackknifeErrors(k, j);
    end
    if ~isnan(limits(k, j, 1))
      % Not determined: its replicas ran away alike, their spread says nothing.
      errors.(names{j}) = Inf;
      errorsJacobian.(names{j}) = Inf;
      limitsOf.(names{j}) = reshape(limits(k, j, :), 1, 2);
    end
  end
  background = opts.background;
  if ~isempty(background)
    background = background(curves(k).channels);
  end
  [values, errors, errorsJacobian] = kv.fit.derived(spec, values, errors, errorsJacobian, ...
    curves(k).rates, background, opts.focusRadius, opts.focusHeight);
  fits(k) = struct('model', spec.name, 'source', curves(k).source, 'column', curves(k).label, ...
    'parameters', {names}, 'free', {names(bounds.free)}, 'values', values, 'errors', errors, 'errorsJacobian', errorsJacobian, ...
    'errorMethod', errorMethod, 'chi2red', chi2 / dof, 'dof', dof, 'tau', t, 'G', y, 'sigma', s, ...
    'fit', fitted, 'residuals', y - fitted, 'weightedResiduals', (y - fitted) ./ s, ...
    'lagRange', [t(1) t(end)], 'weighting', curves(k).weighting, 'background', opts.background, ...
    'converged', best.converged, 'iterations', best.iterations, 'limits', limitsOf);
end

function v = override(v, names, given)
fields = fieldnames(given);
for k = 1:numel(fields)
  v(strcmp(names, fields{k})) = double(given.(fields{k}));
end
