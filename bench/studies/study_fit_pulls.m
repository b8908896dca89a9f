function study_fit_pulls(distFolder, firstRun, lastRun, outFile)
%STUDY_FIT_PULLS  Pulls of korvane_fit's jackknife and Jacobian errors over
%   many independent runs of the sample that check_fit_virtual uses for its
%   pull widths (the same settings, segments and seeds 20000 + 100 * k for
%   run k), written as one line per run to outFile: the run, then the four
%   jackknife pulls and the four Jacobian pulls of Ncorrected, tauD, T and
%   tauT. Not a check: it runs offline, for as many runs as the widths'
%   uncertainty needs (about 1/sqrt(2 * runs)); several processes may share
%   the runs by their ranges, and any tool averages the lines afterwards.
%   Example: study_fit_pulls(dist, 1, 40, 'pulls-1.txt')
folder = virtual_module(distFolder);
settings = 'N=0.5 tauD=10e-6 darkFraction=0.2 darkTime=1e-6 brightness=90000 background=2000';
truth = sample_truth(settings);
names = {'Ncorrected', 'tauD', 'T', 'tauT'};
out = fopen(outFile, 'w');
if out < 0
  error('korvane:study:cannotWrite', 'Cannot write %s: give a file in a folder you may write to.', outFile);
end
for k = firstRun:lastRun
  r = virtual_result(sprintf('%s seed=%d', settings, 20000 + 100 * k), 16, 0.75, 'auto');
  f = korvane_fit(r, '3D+T', 'Background', truth.background);
  pulls = zeros(1, 8);
  for m = 1:4
    pulls(m) = (f.values.(names{m}) - truth.(names{m})) / f.errors.(names{m});
    pulls(m + 4) = (f.values.(names{m}) - truth.(names{m})) / f.errorsJacobian.(names{m});
  end
  fprintf(out, '%d %s\n', k, sprintf('%.6g ', pulls));
end
fclose(out);
remove_virtual_module(folder, distFolder);
