function G = pooled_g(segments, kept, binTime, columns)
%POOLED_G  The correlation of segments(kept) normalised over all of them,
%   worked out apart from the layer: for each column chAxchB, the sum over
%   the segments of T G IA IB times the sum of T, over the sums of T IA and
%   T IB (T a segment's time, I its mean count rate from its histogram).
%   A single segment is its own G.
if numel(kept) == 1
  G = segments(kept).G;
  return;
end
G = zeros(size(segments(kept(1)).G));
for c = 1:numel(columns)
  channels = sscanf(columns{c}, 'ch%dxch%d');
  sums = zeros(size(G, 1), 1);
  totals = [0 0];
  time = 0;
  for k = kept
    counts = segments(k).histogram;
    rates = ((0:2047) * counts) ./ (sum(counts, 1) * binTime);
    T = segments(k).elapsed;
    sums = sums + T * segments(k).G(:, c) * rates(channels(1)) * rates(channels(2));
    totals = totals + T * rates(channels);
    time = time + T;
  end
  G(:, c) = sums * time / (totals(1) * totals(2));
end
