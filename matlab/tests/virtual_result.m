function r = virtual_result(settings, segments, duration, kind)
%VIRTUAL_RESULT  A result struct from the virtual correlator's raw readouts:
%   segments independent runs of duration seconds each (seeds seed, seed+1,
%   ... from the 'seed=' of settings); kind 'auto' (single mode, ch1xch1)
%   or 'cross' (dual mode, ch1xch2 and ch2xch1). Lags a run did not reach
%   are NaN; G is the mean over the runs, Gsem its standard error, the count
%   rates come from the photon counting histograms. korvane and the virtual
%   correlator must be on the path.
seed = str2double(regexp(settings, 'seed=(\d+)', 'tokens', 'once'));
rest = regexprep(settings, 'seed=\d+', '');
binTime = 10e-6;
if strcmp(kind, 'cross')
  korvane('d');
  command = 'c';
  labels = {'ch1xch2', 'ch2xch1'};
else
  korvane('s');
  command = 'a';
  labels = {'ch1xch1'};
end
for i = 1:segments
  text = sprintf('%s seed=%d clock=virtual step=%.15g', rest, seed + i - 1, duration);
  korvane(command, binTime, text);
  [G, ~, counts, tau, elapsed] = korvane;
  korvane('e');
  G(G == 0 & tau * ones(1, size(G, 2)) > elapsed / 100) = NaN;  % lags the run did not reach
  photons = (0:2047)' * [1 1];
  segment.G = G;
  segment.countRate = sum(photons .* counts, 1) ./ (sum(counts, 1) * binTime);
  segment.elapsed = elapsed;
  segs(i) = segment; %#ok<AGROW>
end
stacked = cat(3, segs.G);
r.tau = tau;
r.G = mean(stacked, 3);
r.Gsem = std(stacked, 0, 3) / sqrt(segments);
r.columns = labels;
r.countRate = mean(cat(1, segs.countRate), 1);
r.elapsed = sum([segs.elapsed]);
r.kind = kind;
r.segments = segs;
r.valid = true(1, segments);
