function failures = check_fit_virtual(distFolder, figureFile)
%CHECK_FIT_VIRTUAL  korvane_fit recovers the sample of the virtual correlator:
%   samples across its range (N 0.1 to 50, tauD 1 us to 10 ms, with and
%   without a dark state, auto- and cross-correlation, with background),
%   measured in seeded segments on the virtual clock, give N (corrected for
%   the background), tauD, T, tauT and the counts per molecule within 3
%   of their reported (jackknife) errors. Then the pulls over independent
%   runs of one sample: (fit - truth) / error must spread with a width near
%   1 for the jackknife errors (the Jacobian errors' pulls are printed
%   beside them). korvane_plot draws the last fit into
%   figureFile. Prints a table of every sample and parameter, and the time
%   one fit takes.
failures = 0;
folder = virtual_module(distFolder);

% name, settings, segments, segment length (s), kind, model
cases = {
  'N 0.1, 3D',               'N=0.1 tauD=30e-6 background=2000 seed=7100',                   12, 10,  'auto',  '3D'
  'N 2, dark, 3D+T',         'N=2 tauD=100e-6 darkFraction=0.3 darkTime=3e-6 background=5000 seed=7200', 12, 4, 'auto', '3D+T'
  'N 0.5, tauD 1 us, 3D',    'N=0.5 tauD=1e-6 brightness=200000 background=2000 seed=7300',   12, 0.1, 'auto',  '3D'
  'N 50, tauD 10 ms, 3D',    'N=50 tauD=10e-3 brightness=1000 background=1000 seed=7400',      6, 100, 'auto',  '3D'
  'N 1, dark, cross, 3D+T',  ['N=1 tauD=200e-6 darkFraction=0.2 darkTime=5e-6 background1=5000 ' ...
                              'background2=20000 seed=7500'],                                  12, 8,   'cross', '3D+T'
  'N 5, cross, 3D',          'N=5 tauD=50e-6 background=10000 seed=7600',                      8, 2,   'cross', '3D'
};
fprintf('%-24s %-18s %12s %24s %8s\n', 'sample', 'parameter', 'true', 'korvane (jackknife)', 'pull');
fitTimes = [];
for n = 1:size(cases, 1)
  [name, settings, segments, seconds, kind, model] = cases{n, :};
  truth = sample_truth(settings);
  r = virtual_result(settings, segments, seconds, kind);
  started = tic;
  f = korvane_fit(r, model, 'Background', truth.background);
  fitTimes(end + 1) = toc(started); %#ok<AGROW>
  checked = {'Ncorrected', 'tauD', 'countsPerMolecule'};
  if strcmp(model, '3D+T')
    checked = [checked {'T', 'tauT'}]; %#ok<AGROW>
  end
  worst = 0;
  for k = 1:numel(checked)
    p = checked{k};
    pull = (f.values.(p) - truth.(p)) / f.errors.(p);
    worst = max(worst, abs(pull));
    fprintf('%-24s %-18s %12.5g %12.5g +- %-9.2g %8.2f\n', name, p, truth.(p), f.values.(p), f.errors.(p), pull);
  end
  failures = expect(failures, worst < 3 && strcmp(f.errorMethod, sprintf('jackknife over %d segments', segments)), ...
    sprintf('%s: every parameter within 3 errors of the truth (largest %.2f), chi2red %.3f', name, worst, f.chi2red));
end
fprintf('one fit with its jackknife: %.2f s to %.2f s (median %.2f s) for 6 to 12 segments\n', ...
  min(fitTimes), max(fitTimes), median(fitTimes));
korvane_plot(r, f, 'File', figureFile);
failures = expect(failures, exist(figureFile, 'file') == 2, ['korvane_plot saved ' figureFile]);

% ---- pulls over independent runs of one sample
settings = 'N=0.5 tauD=10e-6 darkFraction=0.2 darkTime=1e-6 brightness=90000 background=2000';
truth = sample_truth(settings);
names = {'Ncorrected', 'tauD', 'T', 'tauT'};
% Enough runs that the widths' scatter stays well inside the limits below.
runs = 60;
pulls = zeros(runs, 4);
pullsJacobian = zeros(runs, 4);
fitSeconds = [];
started = tic;
for k = 1:runs
  r = virtual_result(sprintf('%s seed=%d', settings, 20000 + 100 * k), 16, 0.75, 'auto');
  fitStarted = tic;
  f = korvane_fit(r, '3D+T', 'Background', truth.background);
  fitSeconds(end + 1) = toc(fitStarted); %#ok<AGROW>
  for m = 1:4
    pulls(k, m) = (f.values.(names{m}) - truth.(names{m})) / f.errors.(names{m});
    pullsJacobian(k, m) = (f.values.(names{m}) - truth.(names{m})) / f.errorsJacobian.(names{m});
  end
end
fprintf('\npulls over %d runs of %s (16 segments of 0.75 s), %.0f s:\n', runs, settings, toc(started));
fprintf('%-12s %14s %14s %14s\n', 'parameter', 'mean pull', 'width', 'width Jacobian');
for m = 1:4
  fprintf('%-12s %14.2f %14.2f %14.2f\n', names{m}, mean(pulls(:, m)), std(pulls(:, m)), std(pullsJacobian(:, m)));
end
fprintf('one fit with its jackknife over 16 segments: median %.2f s\n', median(fitSeconds));
pullWidth = std(pulls);
% The width of the pulls says whether the errors match the spread; their
% mean is the bias that segments of 7.5e4 tauD leave on a sample of N 0.5
% (about -0.4 errors, see the help's korvane:fit:shortSegments). Over 1200
% runs of this sample (study_fit_pulls: the earlier and the present photon
% generator, 600 runs each, agree within their errors) the widths are 1.05
% to 1.22 (+-0.02) for N tauD T tauT and the means -0.10 to -0.44; the
% pulls have long tails (kurtosis 4 to 5.5), so a width from 60 runs
% scatters by 0.11 to 0.16 and a mean by 0.13 to 0.15. These limits fail
% about 1 in 400 sets of 60 runs of correct errors, and always when the
% Jacobian errors (widths 3.7 and 4.9 for N and tauD) stand in for them.
failures = expect(failures, all(pullWidth > 0.7 & pullWidth < 1.7) && all(abs(mean(pulls)) < 1.0), ...
  sprintf('jackknife pulls of N tauD T tauT: widths %s, means %s', sprintf('%.2f ', pullWidth), sprintf('%.2f ', mean(pulls))));
remove_virtual_module(folder, distFolder);
fprintf('%d failed\n', failures);
