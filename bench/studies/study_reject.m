function table = study_reject(distFolder, Ns, seeds, outFile)
%STUDY_REJECT  How many segments Reject leaves out of a clean sample of
%   the virtual correlator, and how many with a burst it catches: for each
%   N in Ns and each seed, korvane_measure(50, 'Segments', 100, 'Reject',
%   true) of 'N=... seed=...' (above N = 10 the brightness is lowered to
%   keep the count rate at 460 kHz), then the same segments again with a
%   burst put into one trace window of 5 of them: 3 aggregates, each as
%   bright as A molecules (A = 20 and 50) and in the focus for 1 ms, so
%   3 A brightness x 1 ms more counts in that window. The rejection of the
%   burst segments is kv.measure.reject's own (kv.measure.reject). One line per N and seed in outFile (N, seed,
%   clean segments left out, then caught of 5 for each A), and the table
%   summed over the seeds. Not a check: it runs offline.
%   Example: study_reject(dist, [0.01 0.1 0.3 1 3 10 100], 1:6, 'reject.txt')
folder = layer_folder(distFolder);
helper = tempname();
mkdir(helper);
W = 2^22 / 80e6;
aggregates = [20 50];
out = fopen(outFile, 'w');
warning('off', 'korvane:segmentRejected');
table = zeros(numel(Ns), 2 + numel(aggregates));
for n = 1:numel(Ns)
  N = Ns(n);
  brightness = 45000;
  if N > 10
    brightness = 45000 * 10 / N;
  end
  for seed = seeds
    text = sprintf('N=%g brightness=%g clock=virtual step=0.5 seed=%d', N, brightness, 1000 * seed);
    r = korvane_measure(50, 'Segments', 100, 'Reject', true, 'Settings', text, 'Progress', false);
    clean = sum(~r.valid);
    rand('state', seed);
    picked = randperm(100);
    picked = picked(1:5);
    caught = zeros(1, numel(aggregates));
    for a = 1:numel(aggregates)
      segments = r.segments;
      for k = picked
        w = ceil(rand() * size(segments(k).trace.rate, 1));
        segments(k).trace.rate(w, 1) = segments(k).trace.rate(w, 1) + 3 * aggregates(a) * brightness * 1e-3 / W;
      end
      valid = kv.measure.reject(segments);
      caught(a) = sum(~valid(picked));
    end
    fprintf(out, '%g %d %d %s\n', N, seed, clean, sprintf('%d ', caught));
    table(n, :) = table(n, :) + [100 clean caught];
  end
end
fclose(out);
fprintf('%-8s %-22s %s\n', 'N', 'clean: left out', sprintf('burst of 3 x %-4d caught  ', aggregates));
for n = 1:numel(Ns)
  fprintf('%-8g %4d of %-5d (%4.2f %%)  %s\n', Ns(n), table(n, 2), table(n, 1), 100 * table(n, 2) / table(n, 1), ...
    sprintf('%4d of %-4d              ', [table(n, 3:end); 5 * numel(seeds) * ones(1, numel(aggregates))]));
end
rmpath(helper);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(helper, 's');
drop_layer_folder(folder);
