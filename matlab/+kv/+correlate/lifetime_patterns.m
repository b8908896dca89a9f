function [patterns, irf, fitted] = lifetime_patterns(counts, resolution, period, lifetimes, irf)
%LIFETIME_PATTERNS  Decay patterns of lifetimes on a detector's micro-time
%   steps, the instrument response fitted to the detector's decay.
%   [patterns, irf] = kv.correlate.lifetime_patterns(counts, resolution,
%   period, lifetimes) returns n x (K + 1) patterns, each summing to 1: for
%   each lifetime tau_k (ns) an exponential exp(-t / tau_k) convolved with
%   a Gaussian of position t0 and width sigma, wrapped into the period (s)
%   as the pulses repeat (a tail that passes the next pulse adds to the
%   next period's start), integrated over each step of resolution s; and a
%   uniform one for dark counts. irf = [t0 sigma] in ns, fitted to counts
%   (n x 1) together with the K + 1 amplitudes (weighted least squares,
%   variance max(counts, 1); the amplitudes linear, t0 and sigma searched
%   with fminsearch). Given irf ([t0 sigma], ns), the patterns of that
%   response. fitted is the model of counts.
n = numel(counts);
counts = double(counts(:));
edges = (0:n)' * resolution * 1e9;   % ns
periodNs = period * 1e9;
if nargin >= 5
  patterns = shapes(edges, periodNs, lifetimes, irf(1), irf(2));
  fitted = [];
  return;
end
% Start from the rise: the response sits a little before the decay's peak.
[~, peak] = max(smooth_counts(counts));
width0 = max(0.1, 2 * resolution * 1e9);
start = [edges(peak) - width0, log(width0)];
weights = 1 ./ max(counts, 1);
cost = @(q) misfit(q, edges, periodNs, lifetimes, counts, weights);
settings = optimset('TolX', 1e-6, 'TolFun', 1e-9, 'MaxFunEvals', 2000, 'MaxIter', 1000, 'Display', 'off');
best = fminsearch(cost, start, settings);
% A second search from where the first stopped, as the simplex may
% shrink early on a decay of few photons.
best = fminsearch(cost, best, settings);
% The position nearest the sync: a response at the period's end is one
% just before the next sync.
position = mod(best(1), periodNs);
if position > periodNs / 2
  position = position - periodNs;
end
irf = [position, exp(best(2))];
patterns = shapes(edges, periodNs, lifetimes, irf(1), irf(2));
[~, fitted] = misfit(best, edges, periodNs, lifetimes, counts, weights);


function [chi2, model] = misfit(q, edges, periodNs, lifetimes, counts, weights)
M = shapes(edges, periodNs, lifetimes, q(1), exp(q(2)));
MW = (M .* repmat(weights, 1, size(M, 2)))';
amplitudes = (MW * M) \ (MW * counts);
model = M * amplitudes;
chi2 = sum(weights .* (counts - model) .^ 2);
if ~isfinite(chi2)
  chi2 = Inf;
end


function M = shapes(edges, periodNs, lifetimes, t0, sigma)
% Each step's share of an exponential convolved with the Gaussian,
% wrapped: the integral over the step of sum over earlier pulses j of the
% decay started at t0 - j * period.
n = numel(edges) - 1;
K = numel(lifetimes);
M = zeros(n, K + 1);
sigma = max(sigma, 1e-4);
for k = 1:K
  tau = lifetimes(k);
  % Pulses whose tail still reaches this period, and one after it (the
  % Gaussian's early half of the next pulse wraps to the period's end).
  pulses = -1:max(1, ceil(40 * tau / periodNs) + 1);
  total = zeros(n + 1, 1);
  for j = pulses
    total = total + exgauss_cdf(edges - t0 + j * periodNs, tau, sigma);
  end
  M(:, k) = diff(total);
end
M(:, K + 1) = diff(edges);
M = M ./ repmat(max(sum(M, 1), realmin), n, 1);


function F = exgauss_cdf(x, tau, sigma)
% The distribution function of an exponential of mean tau plus a Gaussian
% of width sigma: Phi(x / sigma) - exp(-x / tau + sigma^2 / (2 tau^2))
% Phi(x / sigma - sigma / tau), written so that neither factor overflows.
gauss = 0.5 * erfc(-x / (sigma * sqrt(2)));
u = -(x / sigma - sigma / tau) / sqrt(2);
tail = zeros(size(x));
high = u > 0;
tail(high) = 0.5 * exp(-x(high) .^ 2 / (2 * sigma^2)) .* erfcx(u(high));
low = ~high;
tail(low) = 0.5 * exp(-x(low) / tau + sigma^2 / (2 * tau^2)) .* erfc(u(low));
F = gauss - tail;


function s = smooth_counts(counts)
width = 9;
s = conv(counts, ones(width, 1) / width, 'same');
