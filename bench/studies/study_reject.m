function table = study_reject(distFolder, Ns, seeds, outFile)
%STUDY_REJECT  How many segments Reject leaves out of a clean sample of
%   the virtual correlator, and how many with a burst it catches: for each
%   N in Ns and each seed, korvane_measure(50, 'Segments', 100, 'Reject',
%   true) of 'N=... seed=...' (above N = 10 the brightness is lowered to
%   keep the count rate at 460 kHz), then the same segments again with a
%   burst put into one trace window of 5 of them: 3 aggregates, each as
%   bright as A molecules (A = 20 and 50) and in the focus for 1 ms, so
%   3 A brightness x 1 ms more counts in that window. Then two kinds of
%   burst the bound once missed: aggregates in 2.6 % of the windows (0.5
%   a second), each 150-190 kHz x (N brightness / 460 kHz) above the
%   window's rate, and one aggregate of A = 100 for 1 ms after the last
%   complete window of each of 5 segments (its photons in the histogram
%   alone). The rejection of the burst segments is kv.measure.reject's
%   own. One line per N and seed in outFile (N, seed, clean segments left
%   out, then caught of 5 for each A, the segments with aggregates caught
%   and their number, the late aggregates caught of 5), and the table
%   summed over the seeds. Not a check: it runs offline.
%   Example: study_reject(dist, [0.01 0.1 0.3 1 3 10 100], 1:6, 'reject.txt')
folder = layer_folder(distFolder);
helper = tempname();
mkdir(helper);
W = 2^22 / 80e6;
aggregates = [20 50];
out = fopen(outFile, 'w');
warning('off', 'korvane:segmentRejected');
table = zeros(numel(Ns), 2 + numel(aggregates) + 3);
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
      valid = kv.measure.reject(segments, r.binTime);
      caught(a) = sum(~valid(picked));
    end
    segments = r.segments;
    hit = false(1, numel(segments));
    for k = 1:numel(segments)
      for w = 1:size(segments(k).trace.rate, 1)
        if rand() < 0.026
          segments(k).trace.rate(w, 1) = segments(k).trace.rate(w, 1) + (150e3 + 40e3 * rand()) * N * brightness / 460e3;
          hit(k) = true;
        end
      end
    end
    valid = kv.measure.reject(segments, r.binTime);
    many = [sum(~valid & hit) sum(hit)];
    segments = r.segments;
    extra = round(100 * brightness * 1e-3);
    for k = picked
      segments(k).histogram(1:2, 1) = segments(k).histogram(1:2, 1) + [-extra; extra];
    end
    valid = kv.measure.reject(segments, r.binTime);
    late = sum(~valid(picked));
    fprintf(out, '%g %d %d %s %d %d %d\n', N, seed, clean, sprintf('%d ', caught), many, late);
    table(n, :) = table(n, :) + [100 clean caught many late];
  end
end
fclose(out);
fprintf('%-8s %-22s %s %-22s %s\n', 'N', 'clean: left out', sprintf('burst of 3 x %-4d caught  ', aggregates), ...
  'in 2.6 % of windows', 'after the last window');
for n = 1:numel(Ns)
  fprintf('%-8g %4d of %-5d (%4.2f %%)  %s %4d of %-4d           %4d of %-4d\n', Ns(n), table(n, 2), table(n, 1), ...
    100 * table(n, 2) / table(n, 1), ...
    sprintf('%4d of %-4d              ', [table(n, 3:2 + numel(aggregates)); 5 * numel(seeds) * ones(1, numel(aggregates))]), ...
    table(n, end - 2), table(n, end - 1), table(n, end), 5 * numel(seeds));
end
rmpath(helper);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(helper, 's');
drop_layer_folder(folder);
