function study_calibrate(distFolder, seeds, outFile)
%STUDY_CALIBRATE  korvane_calibrate(r, 3e-10) over many seeds of a sample
%   whose curve hardly determines kappa (N=1, tauD 33.3 us, kappa 8, 60 s):
%   one line per seed in outFile: seed, tauD and its error, focusRadius and
%   its error, kappa and its error (NaN when not determined), the bounds of
%   kappa (NaN NaN when determined), and 1 when the warning
%   korvane:calibrate:kappaUndetermined was given. Not a check: it runs
%   offline. Example: study_calibrate(dist, 1:20, 'calibrate.txt')
folder = layer_folder(distFolder);
warning('off', 'all');
out = fopen(outFile, 'a');
for seed = seeds
  settings = sprintf('N=1 tauD=3.333333333e-05 kappa=8 seed=%d clock=virtual step=0.5', 502000 + 100 * seed);
  r = korvane_measure(60, 'Settings', settings, 'Progress', false);
  lastwarn('');
  cal = korvane_calibrate(r, 3e-10);
  [~, warned] = lastwarn();
  bound = [NaN NaN];
  if isfield(cal.limits, 'kappa')
    bound = cal.limits.kappa;
  end
  fprintf(out, '%d %.6g %.6g %.6g %.6g %.6g %.6g %.6g %.6g %d\n', seed, cal.values.tauD, cal.errors.tauD, ...
    cal.values.focusRadius, cal.errors.focusRadius, cal.values.kappa, cal.errors.kappa, bound, ...
    strcmp(warned, 'korvane:calibrate:kappaUndetermined'));
end
fclose(out);
drop_layer_folder(folder);
