function [pooled, sem] = pool(segmentG, rateA, rateB, times)
%POOL  One correlation column of several segments, normalised over
%   the whole measurement, and its standard error.
%   segmentG is L x K, the column of each of K segments as the module
%   normalised it (by the segment's own mean count rates); rateA and rateB
%   (1 x K) are each segment's mean count rate of the column's direct and
%   delayed detector, times (1 x K) its measurement time. A segment's G
%   times its rates is its mean product of counts; summed over the
%   segments and divided by the whole measurement's mean rates,
%     pooled = sum(T G Ia Ib) * sum(T) / (sum(T Ia) * sum(T Ib)),
%   it is the correlation of the whole measurement. The mean of the
%   segments' own G is not: each is normalised by a mean over its own
%   time, whose fluctuation lowers G at long lags, the more so the shorter
%   the segments (20 runs of 250 diffusion times: tauD 14 % low; pooled,
%   2 %, the bias of the whole measurement's own mean). sem is the jackknife standard error over the
%   segments (for equal rates the standard error of the mean; NaN with
%   fewer than 2). Without a positive rate and time for every segment the
%   pooled column is the plain mean of the segments.
count = size(segmentG, 2);
if count == 0
  pooled = NaN(size(segmentG, 1), 1);
  sem = pooled;
  return;
end
if count == 1
  pooled = double(segmentG);   % normalised over its own time already
  sem = NaN(size(pooled));
  return;
end
rateA = double(rateA(:)');
rateB = double(rateB(:)');
times = double(times(:)');
if ~(numel(rateA) == count && numel(rateB) == count && numel(times) == count && ...
    all(isfinite([rateA rateB times])) && all([rateA rateB times] > 0))
  rateA = ones(1, count);
  rateB = ones(1, count);
  times = ones(1, count);
end
weightA = times .* rateA;
weightB = times .* rateB;
products = segmentG .* repmat(weightA .* rateB, size(segmentG, 1), 1);
sumProducts = sum(products, 2);
pooled = sumProducts * (sum(times) / (sum(weightA) * sum(weightB)));
% Each segment left out in turn.
scale = (sum(times) - times) ./ ((sum(weightA) - weightA) .* (sum(weightB) - weightB));
replicas = (repmat(sumProducts, 1, count) - products) .* repmat(scale, size(segmentG, 1), 1);
deviation = replicas - repmat(mean(replicas, 2), 1, count);
sem = sqrt((count - 1) / count * sum(deviation .^ 2, 2));
