function failures = check_fit_pycorrfit(distFolder, driver, python, pycorrfitFolder)
%CHECK_FIT_PYCORRFIT  korvane_fit against PyCorrFit's own 3D and 3D+T models
%   on the same curves: measurements of the virtual correlator exported by
%   korvane_export as PyCorrFit CSV (G - 1 and the weights Gsem), fitted by
%   PyCorrFit (the Python script driver, run with python, Debian's python3,
%   with PyCorrFit's package folder pycorrfitFolder on its path) over the
%   lag range and with the weights of korvane's fit (korvane_fit given the
%   file's weights, r.Gsem), from starts of its own. Both minimise the same
%   chi-squared, so each parameter must agree within a small fraction of
%   korvane's standard error. Prints a table: sample, parameter, true
%   value, korvane's fit with its default weights +- its error, korvane's
%   and PyCorrFit's fits with the file's weights.
failures = 0;
folder = virtual_module(distFolder);
warning('off', 'korvane:fit:shortSegments');
% name, settings, segments, segment length (s), kind, model, background
cases = {
  'N 0.1, 3D',                 'N=0.1 tauD=30e-6 background=2000 seed=5100',                            12, 10, 'auto',  '3D',   [2000 2000]
  'N 2 dark, 3D+T',            'N=2 tauD=100e-6 darkFraction=0.3 darkTime=3e-6 background=5000 seed=5200', 16, 2, 'auto',  '3D+T', [5000 5000]
  'N 1 dark, cross, 3D+T',     ['N=1 tauD=200e-6 darkFraction=0.2 darkTime=5e-6 background1=5000 ' ...
                                'background2=20000 seed=5300'],                                          16, 3, 'cross', '3D+T', [5000 20000]
};
rows = {};
for n = 1:size(cases, 1)
  [name, settings, segments, seconds, kind, model, background] = cases{n, :};
  r = virtual_result(settings, segments, seconds, kind);
  f = korvane_fit(r, model, 'Background', background);
  shared = korvane_fit(r, model, 'Background', background, 'Weights', r.Gsem(:, 1));
  truth = sample_truth(settings);
  files = korvane_export(r, [tempname() '.csv']);
  starts = [1.4 * truth.N, 0.6 * truth.tauD];
  if strcmp(model, '3D+T')
    starts = [starts, 0.1, 2 * truth.tauT]; %#ok<AGROW>
  end
  command = sprintf('PYTHONPATH=%s %s %s %s %s %.17g %.17g%s 2>&1', pycorrfitFolder, python, driver, ...
    files{1}, model, shared.lagRange(1), shared.lagRange(2), sprintf(' %.17g', starts));
  [status, output] = system(command);
  for k = 1:numel(files)
    delete(files{k});
  end
  failures = expect(failures, status == 0, sprintf('%s: PyCorrFit fitted it', name));
  if status ~= 0
    fprintf('%s\n', output);
    continue;
  end
  found = regexp(output, '(\w+) (\S+)', 'tokens');
  theirs = struct();
  for k = 1:numel(found)
    theirs.(found{k}{1}) = str2double(found{k}{2});
  end
  parameters = {'N', 'tauD'};
  if strcmp(model, '3D+T')
    parameters = [parameters {'T', 'tauT'}]; %#ok<AGROW>
  end
  for k = 1:numel(parameters)
    p = parameters{k};
    apart = abs(theirs.(p) - shared.values.(p)) / shared.errorsJacobian.(p);
    failures = expect(failures, apart < 0.05, sprintf('%s: %s korvane %.8g, PyCorrFit %.8g: %.1e of the standard error apart', ...
      name, p, shared.values.(p), theirs.(p), apart));
    trueValue = truth.(p);
    if strcmp(p, 'N')
      trueValue = NaN;   % the apparent N; the sample's N is Ncorrected's
    end
    rows(end + 1, :) = {name, p, trueValue, f.values.(p), f.errors.(p), shared.values.(p), theirs.(p)}; %#ok<AGROW>
  end
  rows(end + 1, :) = {name, 'Ncorrected', truth.N, f.values.Ncorrected, f.errors.Ncorrected, ...
    shared.values.Ncorrected, NaN}; %#ok<AGROW>
  fprintf('%s: chi2red korvane %.4f (%d degrees of freedom), PyCorrFit %.4f (one fewer)\n', ...
    name, shared.chi2red, shared.dof, theirs.chi2red);
end
fprintf('\n%-24s %-11s %11s %26s %13s %13s\n', 'sample', 'parameter', 'true', 'korvane (jackknife error)', ...
  'file weights', 'PyCorrFit');
for n = 1:size(rows, 1)
  fprintf('%-24s %-11s %11.5g %13.5g +- %-9.2g %13.5g %13.5g\n', rows{n, :});
end
remove_virtual_module(folder, distFolder);
fprintf('%d failed\n', failures);
