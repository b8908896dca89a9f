function failures = check_fit_export(distFolder, checksFolder, python, pycorrfitFolder)
%CHECK_FIT_EXPORT  Fits travel with the data: korvane_export(r, 'x.csv', f)
%   puts each column's fitted G-1 and residuals into the CSV's third and
%   fourth columns at the lags fitted (NaN elsewhere), which PyCorrFit still
%   reads as the same curve and weights, and writes the fit table x_fits.csv;
%   a global fit's table has a row per curve; a .mat file keeps the fits;
%   fits alone go only to a .csv table.
failures = 0;
folder = virtual_module(distFolder);
setenv('PYTHONPATH', pycorrfitFolder);
warning('off', 'korvane:fit:shortSegments');
work = tempname();
mkdir(work);
r = korvane_measure(16, 'Settings', 'N=1 tauD=80e-6 seed=8500 clock=virtual step=2', 'Segments', 8, ...
  'Mode', 'dual', 'Kind', 'cross', 'BinTime', 10e-6, 'Progress', false);
f = korvane_fit(r, '3D', 'Column', 'all');
files = korvane_export(r, fullfile(work, 'x.csv'), f);
failures = expect(failures, numel(files) == 3 && strcmp(files{3}, fullfile(work, 'x_fits.csv')), ...
  'one curve file per column and the fit table x_fits.csv');
for c = 1:2
  rows = numbers_of(files{c});
  % The file's lag times carry 11 digits: matched to the fit's within 1e-9.
  [nearest, at] = min(abs(rows(:, 1) * ones(1, numel(f(c).tau)) ./ (ones(size(rows, 1), 1) * f(c).tau(:)') - 1), [], 2);
  fitted = nearest < 1e-9;
  worstFit = max(abs(rows(fitted, 3) - (f(c).fit(at(fitted)) - 1)));
  worstResidual = max(abs(rows(fitted, 4) - f(c).residuals(at(fitted))));
  failures = expect(failures, sum(fitted) == numel(f(c).tau) && all(isnan(rows(~fitted, 3:4))) && ...
    worstFit < 1e-9 && worstResidual < 1e-9, ...
    sprintf('%s: fitted G-1 and residuals at the %d lags fitted (largest deviations %.1e, %.1e), NaN at the other %d', ...
    f(c).column, sum(fitted), worstFit, worstResidual, sum(~fitted)));
end
table = table_of(files{3});
failures = expect(failures, numel(table.rows) == 2 && strcmp(table.rows{1}{2}, 'ch1xch2') && ...
  abs(str2double(table.rows{2}{column(table, 'tauD')}) / f(2).values.tauD - 1) < 1e-9 && ...
  abs(str2double(table.rows{1}{column(table, 'N error')}) / f(1).errors.N - 1) < 1e-9 && ...
  abs(str2double(table.rows{1}{column(table, 'chi2red')}) / f(1).chi2red - 1) < 1e-9 && ...
  strncmp(table.rows{1}{1}, 'measurement started ', 20), ...
  'the fit table: a row per column with its source, tauD, the error of N and chi2red');

% PyCorrFit reads the file with fits as it reads it without.
plain = korvane_export(r, fullfile(work, 'plain.csv'));
[status, output] = system(sprintf('"%s" "%s" "%s" "%s" "%s"', python, fullfile(checksFolder, 'references', 'pycorrfit_read.py'), ...
  fullfile(work, 'read.json'), files{1}, plain{1}));
failures = expect(failures, status == 0, ['PyCorrFit reads both files ' output]);
if status == 0
  read = jsondecode(fileread(fullfile(work, 'read.json')));
  if iscell(read)
    read = [read{:}];
  end
  same = isempty(read(1).error) && isequal(read(1).curves.tau, read(2).curves.tau) && ...
    isequal(read(1).curves.g, read(2).curves.g) && isequal(read(1).curves.weight, read(2).curves.weight);
  failures = expect(failures, same, 'PyCorrFit: the same lag times, G-1 and weights with and without the fit');
end

% A global fit: a row per curve, the shared value in each.
g = korvane_fit(r, '3D', 'Columns', 'all', 'Shared', {'tauD'});
korvane_export(g, fullfile(work, 'global.csv'));
table = table_of(fullfile(work, 'global.csv'));
failures = expect(failures, numel(table.rows) == 2 && ...
  strcmp(table.rows{1}{column(table, 'tauD')}, table.rows{2}{column(table, 'tauD')}), ...
  'a global fit''s table: a row per curve, the shared tauD in both');

% .mat keeps the fits; fits alone only as a table.
korvane_export(r, fullfile(work, 'x.mat'), g);
kept = load(fullfile(work, 'x.mat'));
failures = expect(failures, isfield(kept, 'fits') && numel(kept.fits) == 2 && ...
  kept.fits(2).values.tauD == g.values.tauD(2), 'a .mat file holds the fits, one per curve');
failures = expect(failures, strcmp(error_of(@() korvane_export(f, fullfile(work, 'x.asc'))), 'korvane:exportInputs'), ...
  'fits alone are refused for a format without a fit table');
% Lags where every segment gave the same G (below a recording's dead time)
% have Gsem 0: the file's weights are never 0, and the others as they are.
zeroed = r;
zeroed.columns = r.columns(1);
zeroed.G = r.G(:, 1);
zeroed.Gsem = r.Gsem(:, 1);
zeroed.Gsem(1:6) = 0;     % a run of them, at the first lags
zeroed.Gsem(200) = 0;     % one among others
files = korvane_export(zeroed, fullfile(work, 'zeroed.csv'));
rows = numbers_of(files{1});
kept = setdiff(find(~isnan(zeroed.G)), [1:6 200]);
written = rows(:, 5);
[~, at] = ismember(kept, find(~isnan(zeroed.G)));
failures = expect(failures, size(rows, 2) == 5 && all(written > 0) && ...
  max(abs(written(at) ./ zeroed.Gsem(kept) - 1)) < 1e-9, ...
  sprintf('weights never 0 where Gsem is: smallest %.3g, the others as Gsem', min(written)));

if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(work, 's');
remove_virtual_module(folder, distFolder);

function rows = numbers_of(file)
% The curve's rows of a korvane CSV (before the trace).
text = fileread(file);
text = text(1:strfind(text, '# BEGIN TRACE') - 1);
lines = regexp(text, '\n', 'split');
lines = lines(~strncmp(lines, '#', 1) & ~cellfun(@isempty, lines));
rows = zeros(numel(lines), 5);
for k = 1:numel(lines)
  rows(k, :) = sscanf(lines{k}, '%f')';
end

function table = table_of(file)
lines = regexp(strtrim(fileread(file)), '\n', 'split');
split = @(line) regexprep(regexp(line, ',(?=(?:[^"]*"[^"]*")*[^"]*$)', 'split'), '^"|"$', '');
table.header = split(lines{1});
table.rows = cellfun(split, lines(2:end), 'UniformOutput', false);

function k = column(table, name)
k = find(strcmp(table.header, name), 1);
