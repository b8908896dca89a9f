function failures = check_plot(distFolder)
%CHECK_PLOT  korvane_plot's calling forms (options straight after r or
%   after the fit), its panels and what their lines hold, the fitted values
%   on the figure, the fast path into an existing figure (the same lines
%   given new data; another layout replaces only korvane_plot's own axes),
%   and the refusals of its new options. Drawn off screen (gnuplot), where
%   korvane_live refuses to open its window.
failures = 0;
addpath(distFolder);
r = fixture(1);

% ---- calling forms
png = [tempname() '.png'];
forms = {
  {r, 'Column', 'all'},          2, ''
  {r, 'File', png},              1, png
  {r, [], 'Column', 'all'},      2, ''
  {r, 'Column', 'ch2xch2'},      1, ''
};
for n = 1:size(forms, 1)
  [args, columns, file] = forms{n, :};
  fig = korvane_plot(args{:});
  layout = getappdata(fig, 'korvane_plot');
  drawn = cellfun(@(h) sum(isfinite(get(h, 'ydata'))), num2cell(layout.correlation.points));
  ok = numel(drawn) == columns && all(drawn == sum(isfinite(r.G(:, 1))));
  if ~isempty(file)
    ok = ok && png_written(file);
  end
  failures = expect(failures, ok, sprintf('form %d: %d column(s) drawn, every finite lag%s', n, columns, ...
    repmat(', the PNG written', 1, ~isempty(file))));
  close(fig);
end
f = korvane_fit(r, '3D', 'Jackknife', false);
fig = korvane_plot(r, f, 'File', png);
failures = expect(failures, png_written(png), 'korvane_plot(r, f, ''File'', ...) writes the PNG');
close(fig);

% ---- every panel; the values of the fit with their errors
fig = korvane_plot(r, f, 'Panels', 'all', 'Column', 'all');
layout = getappdata(fig, 'korvane_plot');
failures = expect(failures, panel_count(fig) == 5, 'Panels all: curve, residuals, box, trace, histogram');
traceX = get(layout.trace.lines(1), 'xdata');
traceY = get(layout.trace.lines(2), 'ydata');
failures = expect(failures, isequal(traceX(:), r.trace.time) && ...
  max(abs(traceY(:) - r.trace.rate(:, 2) / 1000)) < 1e-12, 'the trace panel: each channel''s rate in kHz');
share = get(layout.histogram.measured(1), 'ydata');
poissonY = get(layout.histogram.poisson(1), 'ydata');
mu = sum((0:2047)' .* r.histogram.counts(:, 1)) / sum(r.histogram.counts(:, 1));
failures = expect(failures, abs(sum(share) - 1) < 1e-12 && abs(poissonY(1) - exp(-mu)) < 1e-12 && ...
  strcmp(get(layout.histogram.axes, 'yscale'), 'log'), ...
  'the histogram panel: shares of the bins, the Poisson reference of the same mean, a log axis');
texts = get(layout.board.texts, 'string');
wanted = sprintf('%.4g +- %.2g', f.values.N, f.errors.N);
failures = expect(failures, any(~cellfun(@isempty, strfind(texts, wanted))) && ...
  any(~cellfun(@isempty, strfind(texts, sprintf('%.3f', f.chi2red)))), ['the box gives N as ' wanted ' and chi2red']);
limits = get(layout.residuals.axes, 'ylim');
failures = expect(failures, limits(2) >= max(abs(f.weightedResiduals)) && limits(2) <= 1.05 * max(3, max(abs(f.weightedResiduals))) + 1e-12, ...
  'the residual axis is scaled to the residuals');

% ---- the fast path: the same lines, new data
before = sort(findall(fig));
second = fixture(2);
g = korvane_fit(second, '3D', 'Jackknife', false);
same = korvane_plot(second, g, 'Figure', fig, 'Panels', 'all', 'Column', 'all');
after = sort(findall(fig));
points = get(layout.correlation.points(2), 'ydata');
texts = get(layout.board.texts, 'string');
failures = expect(failures, same == fig && isequal(before, after) && max(abs(points(:) - second.G(:, 2))) < 1e-12 && ...
  any(~cellfun(@isempty, strfind(texts, sprintf('%.4g +-', g.values.N)))), ...
  'Figure with the same panels: no object made or deleted, the lines and the box show the new result');
mine = axes('position', [0 0 0.01 0.01]);
korvane_plot(second, 'Figure', fig, 'Panels', 'trace', 'Area', [0.5 0 0.5 1]);
found = findobj(fig, 'type', 'axes');
failures = expect(failures, ishandle(mine) && ~any(ishandle(layout.axes)) && numel(found) == 2, ...
  'other panels: korvane_plot''s own axes are replaced, an axes of the user''s stays');
close(fig);

% ---- a global fit: every curve with its own model and residuals, the
% shared value once in the box
both = korvane_fit(r, '3D', 'Columns', 'all', 'Shared', 'tauD', 'Jackknife', false);
fig = korvane_plot(r, both);
layout = getappdata(fig, 'korvane_plot');
models = cellfun(@(h) sum(isfinite(get(h, 'ydata'))), num2cell(layout.correlation.model));
residuals = cellfun(@(h) get(h, 'ydata'), num2cell(layout.residuals.dots), 'UniformOutput', false);
texts = get(layout.board.texts, 'string');
tauLine = sprintf('%.4g +- %.2g us', 1e6 * both.values.tauD(1), 1e6 * both.errors.tauD(1));
failures = expect(failures, numel(models) == 2 && all(models == 400) && ...
  isequal(residuals{2}(:), both.curves(2).weightedResiduals(:)) && ...
  sum(~cellfun(@isempty, strfind(texts, tauLine))) == 1 && ...
  sum(~cellfun(@isempty, strfind(texts, 'ch2xch2'))) >= 1 && any(strcmp(texts, 'shared: tauD ')), ...
  ['a global fit: both models drawn, each curve''s residuals, the shared tauD once (' tauLine ')']);
close(fig);
% The fit of korvane_fccs: the kinds of molecule it found replace the curves'
% N, and kappa, shared and fixed, is listed once, as fixed.
three = [1 1 1];
fccsFit = struct('model', '3D', 'curves', struct('column', {'ch1xch1', 'ch2xch2', 'cross'}), ...
  'columns', {{'ch1xch1', 'ch2xch2', 'cross'}}, 'shared', {{'kappa'}}, 'free', {{'N', 'tauD'}}, ...
  'values', struct('N', [2 3 4.72], 'tauD', 1e-4 * three, 'kappa', 5 * three), ...
  'errors', struct('N', 0.1 * three, 'tauD', 1e-6 * three, 'kappa', 0 * three), ...
  'chi2red', 1.02, 'errorMethod', 'jackknife over 10 segments', ...
  'fccs', struct('values', struct('Ngreen', 1.2, 'Nred', 2.1, 'Nboth', 0.8, 'fractionGreenBound', 0.4, ...
    'fractionRedBound', 0.276), 'errors', struct('Ngreen', 0.1, 'Nred', 0.2, 'Nboth', 0.05, ...
    'fractionGreenBound', 0.03, 'fractionRedBound', 0.02)));
texts = kv.plot.parameter_lines(fccsFit);
starts = @(prefix) sum(strncmp(texts, prefix, numel(prefix)));
failures = expect(failures, starts('Ngreen ') == 1 && starts('Nred ') == 1 && starts('Nboth ') == 1 && ...
  any(strcmp(texts, 'green bound 40 +- 3 %')) && starts('red bound ') == 1 && starts('N ') == 0 && ...
  starts('shared: kappa') == 0 && any(strcmp(texts, 'fixed: kappa 5')), ...
  ['the box of an FCCS fit: ' strjoin(texts, ' / ')]);
% A cross-correlation has no counts per molecule of its own, and its time
% may come without an error: no line shows NaN.
fccsFit.free = {'N', 'tauD', 'countsPerMolecule'};
fccsFit.values.countsPerMolecule = [4.5e4 4.6e4 NaN];
fccsFit.errors.countsPerMolecule = [500 300 NaN];
fccsFit.errors.tauD(3) = NaN;
texts = kv.plot.parameter_lines(fccsFit);
starts = @(prefix) sum(strncmp(texts, prefix, numel(prefix)));
failures = expect(failures, isempty(strfind(strjoin(texts, ' '), 'NaN')) && starts('cpm ') == 2 && ...
  any(strcmp(texts, 'tauD  cross   100 us (no error)')) && any(strcmp(texts, 'cpm   ch1xch1 45 +- 0.5 kHz')), ...
  ['the box of an FCCS fit shows no NaN: ' strjoin(texts, ' / ')]);
twoResults = korvane_fit([r r], '3D', 'Shared', 'tauD', 'Jackknife', false);

% ---- refusals of the options
refusals = {
  @() korvane_plot(r, 'Column'),                              'korvane:plot:badOption'
  @() korvane_plot(r, 5),                                     'korvane:plot:notFit'
  @() korvane_plot(r, 'Panels', 'pie'),                       'korvane:plot:badValue'
  @() korvane_plot(r, 'Panels', {}),                          'korvane:plot:badValue'
  @() korvane_plot(r, 'Figure', -3),                          'korvane:plot:badValue'
  @() korvane_plot(r, 'Area', [0.5 0 0.6 1]),                 'korvane:plot:badValue'
  @() korvane_plot(r, 'TraceSpan', 0),                        'korvane:plot:badValue'
  @() korvane_plot(r, f, 'Column', 2),                        'korvane:plot:badValue'
  @() korvane_plot(r, both, 'Column', 1),                     'korvane:plot:badValue'
  @() korvane_plot(r, twoResults),                            'korvane:plot:notFit'
  @() korvane_plot(r, g),                                     'korvane:plot:fitMismatch'   % g: of another result
  @() korvane_plot(second, f),                                'korvane:plot:fitMismatch'
  @() korvane_plot(setfield(r, 'file', 'a.asc'), setfield(f, 'source', 'b.asc')), 'korvane:plot:fitMismatch'
  @() korvane_plot(struct('tau', r.tau(1:2:end), 'G', r.G(1:2:end, :)), f), 'korvane:plot:fitMismatch'
};
for n = 1:size(refusals, 1)
  [identifier, message] = error_of(refusals{n, 1});
  failures = expect(failures, strcmp(identifier, refusals{n, 2}) && ~isempty(strfind(message, 'korvane_plot')), ...
    sprintf('refused with %s: %s', refusals{n, 2}, message));
end
% ---- a recording's instrument lags: shaded, and G's axis scaled to the
% sample's lags (below a dead time G is 0, at afterpulsing several)
recorded = r;
recorded.instrumentLag = 1e-6;
early = recorded.tau < 1e-6;
recorded.G(early, :) = 0;
recorded.G(early & recorded.tau > 3e-7, :) = 8;
for withFit = [false true]
  if withFit
    fig = korvane_plot(recorded, korvane_fit(recorded, '3D', 'Jackknife', false));
  else
    fig = korvane_plot(recorded);
  end
  layout = getappdata(fig, 'korvane_plot');
  limits = get(layout.correlation.axes, 'ylim');
  sample = recorded.G(~early & isfinite(recorded.G(:, 1)), 1);
  shade = get(layout.correlation.instrument, 'xdata');
  failures = expect(failures, limits(1) > 0.5 && limits(2) < 2 && limits(1) <= min(sample) && limits(2) >= max(sample) && ...
    max(shade) == 1e-6 && min(shade) == min(recorded.tau(recorded.tau > 0)), ...
    sprintf('%s: the instrument''s lags shaded up to r.instrumentLag, G''s axis [%.3g %.3g] the sample''s', ...
    repmat('with a fit', 1, withFit), limits));
  close(fig);
end
fig = korvane_plot(r);
layout = getappdata(fig, 'korvane_plot');
failures = expect(failures, all(isnan(get(layout.correlation.instrument, 'xdata'))), 'a measurement has no instrument region');
close(fig);

% Off screen korvane_plot draws invisibly; the live window refuses instead.
figures = numel(findall(0, 'type', 'figure'));
[identifier, message] = error_of(@() korvane_live());
failures = expect(failures, strcmp(identifier, 'korvane:live:noDisplay') && ~isempty(strfind(message, 'korvane_measure')) && ...
  numel(findall(0, 'type', 'figure')) == figures, ['without a display korvane_live refuses: ' message]);
close all;
if exist(png, 'file')
  delete(png);
end
rmpath(distFolder);
fprintf('%d failed\n', failures);


function r = fixture(seed)
% Two columns of a 3D curve with noise, a trace and a histogram of known
% content.
rand('seed', seed);
randn('seed', seed);
tau = logspace(-7, 0, 120)';
G = 1 + 0.4 ./ ((1 + tau / 1e-4) .* sqrt(1 + tau / 25e-4));
sem = 0.002 * ones(size(tau));
r.tau = tau;
r.G = [G + sem .* randn(size(tau)), G + sem .* randn(size(tau))];
r.Gsem = [sem sem];
r.columns = {'ch1xch1', 'ch2xch2'};
r.countRate = [1e5 1.2e5];
r.elapsed = 10;
r.trace.time = (1:190)' * 2^22 / 80e6;
r.trace.rate = [1e5 + 1e3 * randn(190, 1), 1.2e5 + 1e3 * randn(190, 1)];
counts = zeros(2048, 2);
counts(1:6, 1) = round(1e7 * exp(-0.1) * 0.1 .^ (0:5)' ./ factorial(0:5)');
counts(1:6, 2) = round(1e7 * exp(-0.12) * 0.12 .^ (0:5)' ./ factorial(0:5)');
r.histogram = struct('counts', counts, 'binTime', 1e-6);
r.segments = repmat(struct('G', r.G, 'elapsed', 5), 1, 2);


function yes = png_written(file)
yes = false;
fid = fopen(file, 'r');
if fid >= 0
  yes = isequal(fread(fid, 8)', [137 80 78 71 13 10 26 10]);
  fclose(fid);
  delete(file);
end


function panels = panel_count(fig)
% The figure's axes, less legends (axes too in Octave).
panels = 0;
found = findobj(fig, 'type', 'axes');
for k = 1:numel(found)
  panels = panels + ~strcmp(get(found(k), 'tag'), 'legend');
end
