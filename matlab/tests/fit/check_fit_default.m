function failures = check_fit_default(distFolder)
%CHECK_FIT_DEFAULT  The plain call, r = korvane_measure(10); f =
%   korvane_fit(r, '3D'), gives errors that match the scatter of its values
%   over independent runs, and values free of bias within those errors:
%   16 runs each of a fast sample (the default one: tauD = 100 us, which
%   Settings does not name, so the default assumes 1 ms) and of a slow one
%   (tauD = 2 ms), on the virtual clock with fixed seeds (the seeds 1000 k
%   of study_default_errors, which runs as many more as one likes).
failures = 0;
folder = layer_folder(distFolder);
warning('off', 'korvane:fit:shortSegments');
samples = {'', 100e-6; 'tauD=2e-3', 2e-3};
runs = 16;
for p = 1:size(samples, 1)
  tauD = zeros(1, runs);
  errors = zeros(1, runs);
  chi2red = zeros(1, runs);
  counts = zeros(1, runs);
  jackknife = true;
  for k = 1:runs
    text = strtrim(sprintf('%s clock=virtual step=0.25 seed=%d', samples{p, 1}, 1000 * k));
    r = korvane_measure(10, 'Settings', text, 'Progress', false);
    f = korvane_fit(r, '3D');
    tauD(k) = f.values.tauD;
    errors(k) = f.errors.tauD;
    chi2red(k) = f.chi2red;
    counts(k) = numel(r.segments);
    jackknife = jackknife && strncmp(f.errorMethod, 'jackknife', 9);
  end
  truth = samples{p, 2};
  scatter = std(tauD);
  reported = sqrt(mean(errors .^ 2));
  bias = mean(tauD) - truth;
  name = samples{p, 1};
  if isempty(name)
    name = 'the default sample';
  end
  failures = expect(failures, all(counts == 20) && jackknife && all(chi2red > 0.3 & chi2red < 2), ...
    sprintf('%s: 20 segments, jackknife errors, chi2red %.2f to %.2f', name, min(chi2red), max(chi2red)));
  failures = expect(failures, scatter / reported > 0.7 && scatter / reported < 1.4, ...
    sprintf('%s: tauD scatters by %.3g us over %d runs, its error is %.3g us (ratio %.2f)', name, ...
      1e6 * scatter, runs, 1e6 * reported, scatter / reported));
  failures = expect(failures, abs(bias) < 3 * scatter / sqrt(runs) && abs(bias) < 0.5 * reported, ...
    sprintf('%s: tauD %+.2f %% off the sample''s, %.2f of its error', name, 100 * bias / truth, bias / reported));
end
drop_layer_folder(folder);
fprintf('%d failed\n', failures);
