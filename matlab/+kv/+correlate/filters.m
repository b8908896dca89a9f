function f = filters(file, decay, syncPeriod, opts)
%FILTERS  The lifetime filters of korvane_correlate for one file.
%   f = kv.correlate.filters(file, decay, syncPeriod, opts) makes, for each
%   detector d, K decay patterns p_k (n x 1, each summing to 1) and the
%   filters that pick each component out of the detector's decay D:
%
%     F = (M' W M) \ (M' W),   M = [p_1 ... p_K],   W = diag(1 ./ max(D, 1)),
%
%   so that sum_m F(k, m) p_j(m) = (k == j) (each component counted once,
%   the others not at all) with the least variance a Poisson decay allows.
%   A bin without a photon is taken as one with about one: its variance is
%   not zero, and no weight may grow without bound there. A detector
%   without photons gets filters of 0.
%   With opts.lifetimes the patterns are the lifetimes' exponentials, each
%   convolved with the detector's instrument response (a Gaussian whose
%   position and width are fitted to the decay together with the
%   amplitudes, kv.correlate.lifetime_patterns), and a uniform pattern for
%   dark counts; with opts.patterns they are its columns (n x K x 2).
%   decay is the file's kv.correlate.decay ([] for a file without micro
%   times: refused). Returns f with .source ('Lifetimes' or 'Patterns'),
%   .components, .lifetimes (ns, [] for Patterns), .irf (2 x 2, each
%   detector's [position width] in ns; [] for Patterns), .resolution (s),
%   .time (n x 1, s), .patterns and .weights (n x K x 2), .photons (K x 2,
%   each component's photons on each detector, sum of F .* D), .share
%   (2 x 2: share(d, k) = photons of component k on detector d over all
%   photons of detector d) and .path ('' until written).
if isempty(decay)
  error('korvane:filtersNeedMicroTimes', ...
    ['korvane_correlate: ''%s'' holds no micro times (it is not a PicoQuant PTU T3 file), so its photons ' ...
     'cannot be filtered by lifetime: correlate a T3 recording of a pulsed laser, or leave out Lifetimes ' ...
     'and Patterns.'], file);
end
counts = double(decay.counts);
n = size(counts, 1);
if syncPeriod > 0
  % Dark counts fill the whole period, also the bins after the last photon.
  n = max(n, round(syncPeriod / decay.resolution));
end
if ~isempty(opts.patterns)
  rows = size(opts.patterns, 1);
  if rows < size(counts, 1)
    error('korvane:badPatterns', ...
      ['korvane_correlate: the Patterns have %d rows, but the photons of ''%s'' reach micro-time step %d ' ...
       '(%.6g ns): give patterns on the file''s micro-time steps (%.6g ps each) that cover its decay, ' ...
       'as r.decay.counts of a reference measurement with the same settings (pad with zeros).'], ...
      rows, file, size(counts, 1), size(counts, 1) * decay.resolution * 1e9, decay.resolution * 1e12);
  end
  n = rows;
end
if n > 65536
  error('korvane:filtersTooLong', ...
    ['korvane_correlate: the micro times of ''%s'' span %d steps, more than the 65536 a filter takes: ' ...
     'record with a coarser micro-time resolution.'], file, n);
end
counts(end + 1:n, :) = 0;
K = numel(opts.components);
patterns = zeros(n, K, 2);
irf = [];
if isempty(opts.patterns)
  period = n * decay.resolution;
  irf = NaN(2, 2);
  for d = 1:2
    if any(counts(:, d) > 0)
      [patterns(:, :, d), irf(d, :)] = kv.correlate.lifetime_patterns(counts(:, d), decay.resolution, ...
        period, opts.lifetimes);
    end
  end
else
  patterns = double(opts.patterns);
  for d = 1:2
    patterns(:, :, d) = patterns(:, :, d) ./ repmat(sum(patterns(:, :, d), 1), n, 1);
  end
end
weights = zeros(n, K, 2);
photons = zeros(K, 2);
for d = 1:2
  if ~any(counts(:, d) > 0)
    continue;
  end
  M = patterns(:, :, d);
  w = 1 ./ max(counts(:, d), 1);
  MW = (M .* repmat(w, 1, K))';
  information = MW * M;
  if rcond(information) < 1e-12
    error('korvane:filtersSingular', ...
      ['korvane_correlate: the decay patterns of detector %d of ''%s'' cannot be told apart on its decay ' ...
       '(their lifetimes or shapes are too alike for its micro-time steps): give components whose ' ...
       'decays differ more.'], d, file);
  end
  weights(:, :, d) = (information \ MW)';
  photons(:, d) = weights(:, :, d)' * counts(:, d);
end
share = zeros(2, 2);
for d = 1:2
  if sum(counts(:, d)) > 0
    share(d, :) = photons(1:2, d)' / sum(counts(:, d));
  end
end
lifetimes = [];
source = 'Patterns';
if isempty(opts.patterns)
  lifetimes = opts.lifetimes;
  source = 'Lifetimes';
end
f = struct('source', source, 'components', {opts.components}, 'lifetimes', lifetimes, 'irf', irf, ...
  'resolution', decay.resolution, 'time', (0:n - 1)' * decay.resolution, 'patterns', patterns, ...
  'weights', weights, 'photons', photons, 'share', share, 'path', '');
