function sigma = smooth_sem(sem)
%SMOOTH_SEM  Weights from standard errors of the mean over few segments:
%   each lag's sigma^2 is the mean of sem^2 over its four neighbours on
%   either side, without the lag itself. A lag's own sem rises and falls
%   with its own G (photon counting noise grows with the count), so
%   weighting a lag by its own sem would pull the fit towards the lags that
%   fluctuated low; the neighbours' sem estimates the same noise level
%   without that link. A sem of 0 (no photon pair at that lag in any
%   segment, common at the shortest lags of a dim sample) counts as a
%   measurement too: leaving such lags out would keep only the lags that
%   happened to see a pair, and bias G there high. Lags whose sem is not
%   finite stay NaN.
sem = sem(:);
lagCount = numel(sem);
variance = sem .^ 2;
known = isfinite(variance);
variance(~known) = 0;
total = zeros(lagCount, 1);
weight = zeros(lagCount, 1);
for offset = [-4:-1, 1:4]
  source = (1:lagCount)' + offset;
  inside = source >= 1 & source <= lagCount;
  total(inside) = total(inside) + variance(source(inside));
  weight(inside) = weight(inside) + known(source(inside));
end
sigma = sqrt(total ./ weight);
sigma(~known | weight == 0) = NaN;   % 0 where every neighbour saw no pair: no weight
