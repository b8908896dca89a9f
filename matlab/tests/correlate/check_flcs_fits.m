function failures = check_flcs_fits(distFolder, png, checksFolder, python, pycorrfitFolder)
%CHECK_FLCS_FITS  What the fits, averages and exports make of lifetime
%   filters' components and of PIE: on a recording of two kinds of
%   molecule of different brightness told apart by their lifetimes, each
%   component's rate and counts per molecule (korvane_fit, korvane_fccs,
%   korvane_average) against the truth; the components' names in the fits
%   and the plot of a fit (drawn into png); the kind 'pie' and the
%   components' names read back from every export, which PyCorrFit
%   (python with pycorrfitFolder on its path, when given) still opens. An
%   unfiltered result's rates stay the detectors'.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
if nargin < 2 || isempty(png)
  png = fullfile(work, 'fit.png');
end
failures = component_rates(failures, work, png);
reader = {};
if nargin >= 5 && ~isempty(python) && exist(fullfile(pycorrfitFolder, 'pycorrfit'), 'dir')
  setenv('PYTHONPATH', pycorrfitFolder);
  reader = {python, fullfile(checksFolder, 'references', 'pycorrfit_read.py')};
end
failures = pie_exports(failures, work, reader);
rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');


function failures = component_rates(failures, work, png)
% A 1 ns kind (N 1.5, 60 kHz per molecule on each detector) and a 4 ns
% kind (N 1, 30 kHz), 2 kHz dark counts on each detector, no dark state:
% component k counts kind k's photons on both detectors, so its rate is
% 2 N_k eps_k and its counts per molecule 2 eps_k, where the detectors'
% rates (122 kHz each) over N would give 81 and 122 kHz.
truthN = [1.5 1];
brightness = [60000 30000];
truthRate = 2 * truthN .* brightness;
truthCpm = 2 * brightness;
two = fullfile(work, 'two.ptu');
record_measurement(two, 20, sprintf(['N=%g tauD=40e-6 brightness=%g lifetime=1e-9 N2=%g tauD2=300e-6 brightness2=%g ' ...
  'lifetime2=4e-9 laserPeriod=50e-9 irfWidth=0.15e-9 background=2000'], truthN(1), brightness(1), ...
  truthN(2), brightness(2)));
r = korvane_correlate(two, 'Lifetimes', [1 4], 'Components', {'fast', 'slow', 'dark'}, 'Segments', 20);
rates = r.countRate * r.filters.share;   % each detector's rate times its share of the component
counted = sum(r.filters.photons(1:2, :), 2)' / r.fileDuration;
failures = expect(failures, all(abs(rates ./ truthRate - 1) < 0.05) && all(abs(counted ./ rates - 1) < 0.01), ...
  sprintf(['the components'' rates: %.0f and %.0f counts/s (truly %.0f, %.0f; their filtered photons over ' ...
  'the file: %.0f, %.0f), the detectors'' %.0f, %.0f'], rates, truthRate, counted, r.countRate));

f = korvane_fit(r, '3D', 'Column', 'all', 'LagRange', [1e-6 1]);
cpm = [f(1).values.countsPerMolecule f(2).values.countsPerMolecule];
failures = expect(failures, all(abs(cpm ./ truthCpm - 1) < 0.1), sprintf(['korvane_fit''s counts per ' ...
  'molecule of the components: %.0f +- %.0f and %.0f +- %.0f (truly %.0f, %.0f)'], cpm(1), ...
  f(1).errors.countsPerMolecule, cpm(2), f(2).errors.countsPerMolecule, truthCpm));
failures = expect(failures, isequal({f(1:4).column}, {'fast', 'slow', 'fast x slow', 'slow x fast'}), ...
  sprintf('the fits name the components: %s', strjoin({f.column}, ', ')));
picked = false;
try
  slow = korvane_fit(r, '3D', 'Column', 'slow', 'LagRange', [1e-6 1], 'Jackknife', false);
  g = korvane_fit(r, '3D', 'Column', {'fast', 'slow'}, 'Shared', {'kappa'}, 'LagRange', [1e-6 1], 'Jackknife', false);
  picked = true;
catch problem
  g = struct('columns', {{problem.message}});
end
failures = expect(failures, picked && strcmp(slow.column, 'slow') && abs(slow.values.N - f(2).values.N) < 1e-6 * f(2).values.N && ...
  isequal(g.columns, {'fast', 'slow'}) && all(abs(g.values.countsPerMolecule ./ truthCpm - 1) < 0.1), ...
  sprintf('Column picks a component by its name; a global fit names them: %s', strjoin(g.columns, ', ')));

c = korvane_fccs(r, 'LagRange', [1e-6 1], 'Diffusion', 'kind');
failures = expect(failures, abs(c.values.brightnessGreen / truthCpm(1) - 1) < 0.1 && ...
  abs(c.values.brightnessRed / truthCpm(2) - 1) < 0.1 && isequal(c.fit.columns, {'fast', 'slow', 'fast x slow'}), ...
  sprintf('korvane_fccs'' brightness of the components: %.0f and %.0f (truly %.0f, %.0f), its curves %s', ...
  c.values.brightnessGreen, c.values.brightnessRed, truthCpm, strjoin(c.fit.columns, ', ')));

% The same result twice pooled with its components' rates is that result.
a = korvane_average([r r]);
fa = korvane_fit(a, '3D', 'Column', 1, 'LagRange', [1e-6 1], 'Jackknife', false, 'Weights', 'none');
fr = korvane_fit(r, '3D', 'Column', 1, 'LagRange', [1e-6 1], 'Jackknife', false, 'Weights', 'none');
use = isfinite(r.G);
failures = expect(failures, isequal(isfinite(a.G), use) && max(abs(a.G(use) - r.G(use))) < 1e-12 && ...
  isequal(a.components, r.components) && max(abs(a.filters.share(:) - r.filters.share(:))) < 1e-12 && ...
  abs(fa.values.countsPerMolecule / fr.values.countsPerMolecule - 1) < 1e-6 && strcmp(fa.column, 'fast'), ...
  sprintf(['korvane_average of a result of filters twice: its G (largest difference %.3g), components, ' ...
  'shares and counts per molecule (%.0f, %.0f)'], max(abs(a.G(use) - r.G(use))), fa.values.countsPerMolecule, ...
  fr.values.countsPerMolecule));
plain = korvane_correlate(two, 'Mode', 'quad', 'Segments', 20);
failures = expect(failures, strcmp(error_of(@() korvane_average({r, plain})), 'korvane:averageMismatch'), ...
  'korvane_average refuses results of filters beside one without');
fp = korvane_fit(plain, '3D', 'Column', 1, 'LagRange', [1e-6 1], 'Jackknife', false);
failures = expect(failures, fp.values.countsPerMolecule == plain.countRate(1) / fp.values.N && strcmp(fp.column, 'ch1xch1'), ...
  sprintf('without filters the channels'' rates are the detectors'' (counts per molecule %.0f)', ...
  fp.values.countsPerMolecule));

% The plot of a component's fit: its title and legend name it.
fig = korvane_plot(r, f(2), 'File', png);
texts = get(findobj(fig, 'type', 'text'), 'string');
titles = get(cell2mat(get(findobj(fig, 'type', 'axes'), 'title')), 'string');
legends = findobj(fig, 'type', 'axes', 'tag', 'legend');
shown = [texts(:); titles(:)];
if ~isempty(legends)
  shown = [shown; get(legends, 'string')];
end
close(fig);
shown = shown(cellfun(@ischar, shown));
failures = expect(failures, any(~cellfun(@isempty, strfind(shown, '3D fit of slow'))) && ...
  ~any(~cellfun(@isempty, strfind(shown, 'ch2xch2'))), 'korvane_plot''s fit panel names the component');
% A component's fit fills the fitted columns of its CSV file.
files = korvane_export(r, fullfile(work, 'components.csv'), f);
text = fileread(files{2});
failures = expect(failures, ~isempty(strfind(text, 'components: fast, slow, dark')) && ...
  ~isempty(regexp(text, '\n[-+.0-9eE]+\t[-+.0-9eE]+\t[-+.0-9eE]+\t[-+.0-9eE]+\t', 'once')), ...
  'the CSV of a component holds its fit and names the components');


function failures = pie_exports(failures, work, reader)
% Every export of a PIE result and of lifetime filters read back: kind
% 'pie' and the components' names, where the format has a memo for them.
pie = fullfile(work, 'pie.ptu');
record_measurement(pie, 2, ['Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 ' ...
  'lifetimeGreen=1e-9 lifetimeRed=4e-9 irfWidth=0.1e-9 background=1000']);
windows = [0 25; 25 50];
results = {korvane_correlate(pie, 'Mode', 'quad', 'Segments', 4, 'Kind', 'pie', 'Windows', windows), 'quad PIE'
  korvane_correlate(pie, 'Mode', 'single', 'Segments', 4, 'Kind', 'pie', 'Windows', windows), 'single PIE'
  korvane_correlate(pie, 'Lifetimes', [1 4], 'Components', {'green, 1 ns', 'red', 'dark'}, 'Segments', 4), ...
  'lifetime filters'};
formats = {'.csv', '.asc', '.fcs', '.mat'};
for k = 1:size(results, 1)
  r = results{k, 1};
  for n = 1:numel(formats)
    name = fullfile(work, sprintf('export%d%s', k, formats{n}));
    korvane_export(r, name);
    q = korvane_import(name);
    got = {};
    if isfield(q, 'components')
      got = q.components;
    end
    % The components' rates (the detectors' without filters), as the fits take them.
    rates = [kv.result.channel_rates(q); kv.result.channel_rates(r)];
    failures = expect(failures, strcmp(q.kind, r.kind) && strcmp(q.mode, r.mode) && isequal(q.columns, r.columns) && ...
      (isequal(got, r.components) || (isempty(got) && isempty(r.components))) && ...
      max(abs(rates(1, :) ./ rates(2, :) - 1)) < 1e-6, ...
      sprintf('%s through %s: kind %s, mode %s, columns %s, components {%s}, channel rates %s (of r: %s)', ...
      results{k, 2}, formats{n}, q.kind, q.mode, strjoin(q.columns, ' '), strjoin(got, '; '), ...
      mat2str(rates(1, :), 6), mat2str(rates(2, :), 6)));
    if ~isempty(reader) && ~strcmp(formats{n}, '.mat')
      failures = opened_by_pycorrfit(failures, reader, work, name, r, sprintf('%s through %s', results{k, 2}, formats{n}));
    end
  end
end


function failures = opened_by_pycorrfit(failures, reader, work, name, r, what)
% PyCorrFit opens the files, their memo lines among its comments or keys,
% and reads every correlation of r.
[folder, base, extension] = fileparts(name);
files = {name};
if strcmp(extension, '.csv') && numel(r.columns) > 1
  files = cellfun(@(label) fullfile(folder, [base '_' label extension]), r.columns, 'UniformOutput', false);
end
json = fullfile(work, 'pycorrfit.json');
[status, output] = system(sprintf('"%s" "%s" "%s"%s', reader{1}, reader{2}, json, sprintf(' "%s"', files{:})));
read = [];
if status == 0
  read = jsondecode(fileread(json));
  if iscell(read)
    read = [read{:}];
  end
end
curves = 0;
problems = {};
for k = 1:numel(read)
  if ~isempty(read(k).error)
    problems{end + 1} = read(k).error; %#ok<AGROW>
  end
  curves = curves + numel(read(k).curves);
end
failures = expect(failures, status == 0 && isempty(problems) && curves == numel(r.columns), ...
  sprintf('PyCorrFit opens %s: %d of %d correlations%s', what, curves, numel(r.columns), ...
  strjoin([{''} problems output], '; ')));

