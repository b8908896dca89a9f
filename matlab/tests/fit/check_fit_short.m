function failures = check_fit_short(distFolder)
%CHECK_FIT_SHORT  What korvane_fit's help says of a short measurement of a
%   slow sample holds: the mean tauD over 72 runs of 10 s (N = 2, tauD =
%   2 ms, 20 segments, the virtual correlator) lies within 2.5 of its
%   standard errors of the figure the help gives, and the mean pull within
%   0.3 of 0.
failures = 0;
folder = virtual_module(distFolder);
warning('off', 'korvane:fit:shortSegments');
text = help('korvane_fit');
stated = regexp(text, 'over (\d+) runs of 10 s the mean tauD is\s+([\d.]+) \+- ([\d.]+) % (high|low)', 'tokens', 'once');
failures = expect(failures, numel(stated) == 4, 'the help gives the bias of tauD in 10 s over its runs');
if numel(stated) == 4
  runs = str2double(stated{1});
  given = str2double(stated{2}) * (2 * strcmp(stated{4}, 'high') - 1);
  relative = zeros(runs, 1);
  pulls = zeros(runs, 1);
  for seed = 1:runs
    settings = sprintf('N=2 tauD=2e-3 clock=virtual step=0.5 seed=%d', 610000 + 100 * seed);
    r = korvane_measure(10, 'Segments', 20, 'Settings', settings, 'Progress', false);
    f = korvane_fit(r, '3D');
    relative(seed) = 100 * (f.values.tauD / 2e-3 - 1);
    pulls(seed) = (f.values.tauD - 2e-3) / f.errors.tauD;
  end
  standardError = std(relative) / sqrt(runs);
  failures = expect(failures, abs(mean(relative) - given) < 2.5 * standardError && abs(mean(pulls)) < 0.3, ...
    sprintf('tauD in 10 s over %d runs: %+.2f +- %.2f %% (the help: %+.1f %%), mean pull %+.2f', runs, ...
    mean(relative), standardError, given, mean(pulls)));
end
remove_virtual_module(folder, distFolder);
