function starts = starts(spec, tau, G)
%STARTS  Starting points for the fit of spec to G at the lags tau.
%   starts is a matrix, one full parameter vector (spec.names order) per
%   row; the first row is the main guess, the others vary the slow and fast
%   times around it so a fit from each can leave a wrong basin. The guess
%   reads the curve after a running median over seven lags: the amplitude
%   g0 = G - 1 at the first lag gives N = 1 / g0 (1 / (g0 (1 - T)) with a
%   dark state), and the lag where G - 1 first falls to g0 / 2 gives tauD
%   (for a 3D focus with kappa 5, G - 1 is 0.49 g0 at tau = tauD).
g = G(:) - 1;
lagCount = numel(g);
neighbours = ones(lagCount, 1) * (-3:3) + (1:lagCount)' * ones(1, 7);
smoothed = median(g(min(max(neighbours, 1), lagCount)), 2);   % ends: the end lag repeated
g0 = smoothed(1);
if ~(g0 > 0)
  g0 = max([smoothed; eps]);
end
half = find(smoothed <= g0 / 2, 1);
if isempty(half)
  halfTime = tau(end);
else
  halfTime = tau(half);
end

p = spec.defaultValue;
put = @(p, name, v) assign(p, spec.names, name, v);
T = 0;
if spec.triplet
  T = 0.1;
  p = put(p, 'T', T);
  p = put(p, 'tauT', min(max(halfTime / 30, 3 * tau(1)), halfTime / 3));
end
p = put(p, 'N', 1 / (g0 * (1 - T)));
components = numel(spec.dims);
spread = [1, 1/3, 3, 1/5, 1, 5];
spread = spread(components * (components - 1) / 2 + (1:components));
for n = 1:components
  if n == 1
    name = 'tauD';
  else
    name = sprintf('tauD%d', n);
  end
  p = put(p, name, halfTime * spread(n));
end
if components == 2
  p = put(p, 'fraction', 0.5);
elseif components == 3
  p = put(p, 'fraction', 1/3);
  p = put(p, 'fraction3', 1/3);
end

slow = strncmp(spec.names, 'tauD', 4);
fast = strcmp(spec.names, 'tauT');
starts = p;
for factor = [1/3 3]
  q = p;
  q(slow) = q(slow) * factor;
  starts = [starts; q]; %#ok<AGROW>
end
if spec.triplet
  for factor = [1/10 10]
    q = p;
    q(fast) = q(fast) * factor;
    starts = [starts; q]; %#ok<AGROW>
  end
end

function p = assign(p, names, name, v)
p(strcmp(names, name)) = v;
