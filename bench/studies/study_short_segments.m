function study_short_segments(distFolder, duration, seeds, outFile)
%STUDY_SHORT_SEGMENTS  How low korvane_fit's tauD comes out on a slow
%   sample measured briefly: N = 2, tauD = 2 ms, 20 segments of duration / 20
%   on the virtual correlator, korvane_fit(r, '3D') for each seed. One line
%   per seed in outFile: duration, seed, tauD, its error, N, its error.
%   Not a check: it runs offline.
%   Example: study_short_segments(dist, 10, 1:20, 'short_10.txt')
folder = layer_folder(distFolder);
warning('off', 'all');
out = fopen(outFile, 'a');
for seed = seeds
  settings = sprintf('N=2 tauD=2e-3 clock=virtual step=0.5 seed=%d', 610000 + 100 * seed);
  r = korvane_measure(duration, 'Segments', 20, 'Settings', settings, 'Progress', false);
  f = korvane_fit(r, '3D');
  fprintf(out, '%g %d %.6g %.6g %.6g %.6g\n', duration, seed, f.values.tauD, f.errors.tauD, f.values.N, f.errors.N);
end
fclose(out);
drop_layer_folder(folder);
