function failures = check_fit_pycorrfit(distFolder, driver, python, pycorrfitFolder)
%CHECK_FIT_PYCORRFIT  korvane_fit against PyCorrFit's own 3D and 3D+T models
%   on the same curves: measurements of the virtual correlator written as
%   PyCorrFit CSV with the fit's weights, fitted by PyCorrFit (the Python
%   script driver, run with python, Debian's python3, and PyCorrFit's
%   package folder pycorrfitFolder on its path) over the same lag range from
%   starts of its own. Both minimise the same chi-squared, so each parameter
%   must agree within a small fraction of korvane's standard error. Prints
%   a table: sample, parameter, true value, korvane's fit +- error,
%   PyCorrFit's fit.
failures = 0;
folder = virtual_module(distFolder);
warning('off', 'korvane:fit:shortSegments');
% name, settings, segments, segment length (s), kind, model, background
cases = {
  'N 0.1, 3D',                 'N=0.1 tauD=30e-6 background=2000 seed=5100',                            16, 1, 'auto',  '3D',   [2000 2000]
  'N 2 dark, 3D+T',            'N=2 tauD=100e-6 darkFraction=0.3 darkTime=3e-6 background=5000 seed=5200', 16, 2, 'auto',  '3D+T', [5000 5000]
  'N 1 dark, cross, 3D+T',     ['N=1 tauD=200e-6 darkFraction=0.2 darkTime=5e-6 background1=5000 ' ...
                                'background2=20000 seed=5300'],                                          16, 3, 'cross', '3D+T', [5000 20000]
};
rows = {};
for i = 1:size(cases, 1)
  [name, settings, segments, seconds, kind, model, background] = cases{i, :};
  r = virtual_result(settings, segments, seconds, kind);
  f = korvane_fit(r, model, 'Background', background);
  truth = sample_truth(settings);
  file = [tempname() '.csv'];
  write_curve(file, r, f);
  starts = [1.4 * truth.N, 0.6 * truth.tauD];
  if strcmp(model, '3D+T')
    starts = [starts, 0.1, 2 * truth.tauT]; %#ok<AGROW>
  end
  command = sprintf('PYTHONPATH=%s %s %s %s %s %.17g %.17g%s 2>&1', ...
    pycorrfitFolder, python, driver, file, model, f.lagRange(1), f.lagRange(2), sprintf(' %.17g', starts));
  [status, output] = system(command);
  delete(file);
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
    apart = abs(theirs.(p) - f.values.(p)) / f.errorsJacobian.(p);
    failures = expect(failures, apart < 0.05, sprintf('%s: %s korvane %.8g, PyCorrFit %.8g: %.1e of the standard error apart', ...
      name, p, f.values.(p), theirs.(p), apart));
    trueValue = truth.(p);
    if strcmp(p, 'N')
      trueValue = NaN;   % the apparent N; the sample's N is Ncorrected's
    end
    rows(end + 1, :) = {name, p, trueValue, f.values.(p), f.errors.(p), theirs.(p)}; %#ok<AGROW>
  end
  rows(end + 1, :) = {name, 'Ncorrected', truth.N, f.values.Ncorrected, f.errors.Ncorrected, NaN}; %#ok<AGROW>
  fprintf('%s: chi2red korvane %.4f (%d degrees of freedom), PyCorrFit %.4f (one fewer)\n', ...
    name, f.chi2red, f.dof, theirs.chi2red);
end
fprintf('\n%-24s %-11s %12s %26s %12s\n', 'sample', 'parameter', 'true', 'korvane (jackknife error)', 'PyCorrFit');
for i = 1:size(rows, 1)
  fprintf('%-24s %-11s %12.5g %13.5g +- %-9.2g %12.5g\n', rows{i, :});
end
remove_virtual_module(folder, distFolder);
fprintf('%d failed\n', failures);

function write_curve(file, r, f)
% PyCorrFit CSV: tau (s), G - 1, the fit, the residual and the weight (the
% error of G) of every lag with a finite G; weight 0 (left out) where the
% fit left the lag out.
c = find(strcmp(r.columns, f.column), 1);
tau = r.tau;
G = r.G(:, c);
sigma = zeros(size(tau));
model = nan(size(tau));
[used, where] = ismember(f.tau, tau);
sigma(where(used)) = f.sigma;
model(where(used)) = f.fit;
fid = fopen(file, 'w');
if r.kind(1) == 'c'
  fprintf(fid, '# Type AC/CC: Cross-correlation\n');
else
  fprintf(fid, '# Type AC/CC: Autocorrelation\n');
end
fprintf(fid, '# Channel (tau [s]),Experimental correlation,Fitted correlation,Residuals,Weights [korvane]\n');
for k = find(isfinite(G))'
  fprintf(fid, '%.12e,%.12e,%.12e,%.12e,%.12e\n', tau(k), G(k) - 1, model(k) - 1, G(k) - model(k), sigma(k));
end
fclose(fid);
