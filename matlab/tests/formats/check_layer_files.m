function failures = check_layer_files(distFolder, checksFolder, python, pycorrfitFolder)
%CHECK_LAYER_FILES  korvane_export writes every format in every mode and kind
%   so that PyCorrFit (an outside program, run as python with
%   pycorrfitFolder on its path) reads back the struct's lag times, G, weights,
%   traces and curve types; korvane_import reads every file back; it also
%   reads what PyCorrFit's own exporter writes, and ALV and ConfoCor3 files
%   in the style other programs write (fixtures/), agreeing with PyCorrFit
%   on them.
failures = 0;
folder = layer_folder(distFolder);
work = tempname();
mkdir(work);
setenv('PYTHONPATH', pycorrfitFolder);

modes = {'single', 'dual', 'quad'};
kinds = {'auto', 'cross'};
formats = {'.csv', '.asc', '.fcs', '.mat'};
results = {};
files = {};
owners = zeros(0, 2);   % per file: result, format
for m = 1:3
  for k = 1:2
    r = korvane_measure(2, 'Mode', modes{m}, 'Kind', kinds{k}, 'Segments', 2, ...
      'Settings', sprintf('clock=virtual step=0.5 seed=%d', 10 * m + k));
    results{end + 1} = r; %#ok<AGROW>
    for f = 1:4
      written = korvane_export(r, fullfile(work, [modes{m} '_' kinds{k} formats{f}]));
      files = [files written]; %#ok<AGROW>
      owners = [owners; repmat([numel(results) f], numel(written), 1)]; %#ok<AGROW>
    end
  end
end

% ---- what PyCorrFit reads
read = pycorrfit(python, checksFolder, work, files);
for p = 1:numel(files)
  r = results{owners(p, 1)};
  format = formats{owners(p, 2)};
  [~, name] = fileparts(files{p});
  expected = expected_curves(r, format, name);
  got = read(p);
  if ischar(expected)
    % A combination PyCorrFit's reader cannot take (see below).
    failures = expect(failures, ~isempty(got.error), sprintf('%s%s: PyCorrFit cannot read it (%s)', name, format, expected));
    continue;
  end
  curves = got.curves;
  if iscell(curves)
    curves = [curves{:}];
  end
  ok = isempty(got.error) && numel(curves) == numel(expected);
  why = '';
  for c = 1:min(numel(curves), numel(expected)) * ok
    [same, why] = same_curve(curves(c), expected(c));
    ok = ok && same;
  end
  if ~isempty(got.error)
    why = got.error(max(1, end - 200):end);
  end
  failures = expect(failures, ok, sprintf('PyCorrFit reads %s%s: %d curves %s with their lag times, G-1, traces%s %s', ...
    name, format, numel(expected), strjoin({expected.type}, ' '), weights_named(expected), why));
end

% ---- what korvane_import reads
for p = 1:numel(files)
  r = results{owners(p, 1)};
  format = formats{owners(p, 2)};
  if strcmp(format, '.csv') && numel(r.columns) > 1
    if isempty(strfind(files{p}, ['_' r.columns{1}]))
      continue;   % the set is read once, by its name
    end
    source = strrep(files{p}, ['_' r.columns{1}], '');
  else
    source = files{p};
  end
  q = korvane_import(source);
  [same, why] = same_result(q, r, format);
  [~, name] = fileparts(source);
  failures = expect(failures, same, sprintf('korvane_import reads %s%s back: %s %s, %s %s', name, format, ...
    q.mode, q.kind, strjoin(q.columns, ' '), why));
end

% ---- the same files with Windows line ends, blanks before every line, and
% (CSV) a comment line after every row read the same
variants = {
  % file, what is done to each line, its name
  'single_auto.csv', @(row) [row char(13)], 'Windows line ends'
  'single_auto.csv', @(row) [char([32 9]) row], 'blanks before every line'
  'single_auto.csv', @(row) [row char(10) '# a comment between rows'], 'a comment after every line'
  'dual_cross.asc', @(row) [row char(13)], 'Windows line ends'
  'dual_cross.asc', @(row) [char(9) row '  '], 'blanks around every line'
  'quad_auto.fcs', @(row) [char(32) row char(13)], 'a blank before and Windows line ends'
};
for v = 1:size(variants, 1)
  source = fullfile(work, variants{v, 1});
  lines = regexp(fileread(source), '\n', 'split');
  if isempty(lines{end})
    lines(end) = [];
  end
  [~, name, extension] = fileparts(source);
  changed = fullfile(work, sprintf('variant_%d_%s%s', v, name, extension));
  id = fopen(changed, 'w');
  for p = 1:numel(lines)
    fprintf(id, '%s\n', variants{v, 2}(lines{p}));
  end
  fclose(id);
  q = korvane_import(source);
  got = korvane_import(changed);
  failures = expect(failures, isequaln(got, q), sprintf('korvane_import reads %s with %s as without', variants{v, 1}, variants{v, 3}));
end

% ---- PyCorrFit's own exporter, after a fit in PyCorrFit
picks = {1, 'single_auto.csv', 1; 6, 'quad_cross_ch2xch1.csv', 2};
for p = 1:size(picks, 1)
  r = results{picks{p, 1}};
  out = fullfile(work, ['pycorrfit_' picks{p, 2}]);
  command = sprintf('"%s" "%s" "%s" "%s" weighted', python, fullfile(checksFolder, 'references', 'pycorrfit_export.py'), ...
    fullfile(work, picks{p, 2}), out);
  [status, output] = system(command);
  q = [];
  if status == 0
    q = korvane_import(out);
  end
  c = picks{p, 3};
  shown = ~isnan(r.G(:, c));
  [a, b] = export_channels_of(r.columns{c});
  ok = status == 0 && close_to(q.tau, r.tau(shown)) && close_to(q.G, r.G(shown, c)) && ...
    close_to(q.Gsem, r.Gsem(shown, c)) && close_to(q.trace.time, r.trace.time) && ...
    close_to(q.trace.rate(:, 1), r.trace.rate(:, a)) && (a == b || close_to(q.trace.rate(:, 2), r.trace.rate(:, b)));
  failures = expect(failures, ok, sprintf('korvane_import reads PyCorrFit''s export of %s: lag times, G, its weights, the trace %s', ...
    r.columns{c}, strtrim(output)));
end

% ---- files in the style of other programs, beside what PyCorrFit reads of them
fixtures = fullfile(checksFolder, 'fixtures');
g = @(t, amplitude, tauD) amplitude ./ (1 + t / tauD) ./ sqrt(1 + t / (25 * tauD));   % t in ms
taus = 0.000125 * 2 .^ ((0:119)' / 8);
cases = {
  'alv5000_single_auto.asc', {'ch1xch1'}, [0.3 0.05], 30, [41250 NaN], 1
  'alv7004_dual_detectors.asc', {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'}, [0.2 0.1; 0.25 0.1; 0.22 0.1; 0.21 0.1], 20, [141831.65 81542.11], 1
  'confocor3_two_repetitions.fcs', {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'}, [0.505 0.08; 0.606 0.08; 0.404 0.08; 0.4141 0.08], 20, [], 2
};
read = pycorrfit(python, checksFolder, work, strcat([fixtures filesep], cases(:, 1)'));
for p = 1:size(cases, 1)
  q = korvane_import(fullfile(fixtures, cases{p, 1}));
  ok = isequal(q.columns, cases{p, 2}) && numel(q.segments) == cases{p, 6} && abs(q.elapsed - cases{p, 4}) < 1e-9 && ...
    close_to(q.tau, taus / 1000, 1e-5);
  for c = 1:numel(q.columns)
    % The mean of the repetitions: amplitudes 1 and 1.02 times the first.
    ok = ok && close_to(q.G(:, c) - 1, g(taus, cases{p, 3}(c, 1), cases{p, 3}(c, 2)), 1e-5);
  end
  if ~isempty(cases{p, 5})
    ok = ok && isequaln(round(q.countRate * 100) / 100, cases{p, 5});
  end
  curves = read(p).curves;
  if iscell(curves)
    curves = [curves{:}];
  end
  % PyCorrFit lists every repetition; korvane_import averages them.
  theirs = reshape([curves.g], numel(taus), numel(q.columns), []);
  ok = ok && isempty(read(p).error) && close_to(mean(theirs, 3) + 1, q.G, 1e-12) && close_to(curves(1).tau, q.tau * 1000, 1e-12);
  failures = expect(failures, ok, sprintf('korvane_import reads %s: %s, %d segments, as PyCorrFit reads it', ...
    cases{p, 1}, strjoin(q.columns, ' '), numel(q.segments)));
end

drop_layer_folder(folder);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(work, 's');
fprintf('%d failed\n', failures);


function read = pycorrfit(python, checksFolder, work, files)
% What PyCorrFit's readers make of files, one struct per file.
list = sprintf(' "%s"', files{:});
json = fullfile(work, 'pycorrfit.json');
[status, output] = system(sprintf('"%s" "%s" "%s"%s', python, fullfile(checksFolder, 'references', 'pycorrfit_read.py'), json, list));
if status ~= 0
  error('check:pycorrfit', 'PyCorrFit did not run: %s', output);
end
read = jsondecode(fileread(json));
if iscell(read)
  read = [read{:}];
end


function expected = expected_curves(r, format, name)
% The curves PyCorrFit should find in the file written for r, in its order:
% type, lag time (ms), G-1, traces (ms, kHz), weights. A text instead names
% why PyCorrFit cannot read that combination.
expected = struct('type', {}, 'tau', {}, 'g', {}, 'trace1', {}, 'trace2', {}, 'weight', {});
trace = @(c) [r.trace.time * 1000, r.trace.rate(:, c) / 1000];
switch format
  case '.csv'
    label = regexp(name, 'ch\dxch\d$', 'match', 'once');
    if isempty(label)
      label = r.columns{1};
    end
    c = find(strcmp(r.columns, label));
    [a, b] = export_channels_of(label);
    shown = ~isnan(r.G(:, c));
    types = {'CC', 'AC'};
    expected(1).type = types{1 + (a == b)};
    expected(1).tau = r.tau(shown) * 1000;
    expected(1).g = r.G(shown, c) - 1;
    expected(1).trace1 = trace(a);
    if a ~= b
      expected(1).trace2 = trace(b);
    end
    expected(1).weight = r.Gsem(shown, c);
  case {'.asc', '.fcs'}
    shown = all(~isnan(r.G), 2);
    if strcmp(format, '.asc') && strcmp(r.mode, 'single')
      types = {'CC CH0', 'AC CH0'};
      [a, b] = export_channels_of(r.columns{1});
      expected(1).type = types{1 + (a == b)};
      expected(1).tau = r.tau(shown) * 1000;
      expected(1).g = r.G(shown, 1) - 1;
      expected(1).trace1 = trace(1);   % PyCorrFit takes the first channel's
      return;
    end
    order = {'ch1xch1', 'AC1'; 'ch2xch2', 'AC2'; 'ch1xch2', 'CC12'; 'ch2xch1', 'CC21'};
    for o = 1:4
      c = find(strcmp(r.columns, order{o, 1}));
      if isempty(c)
        continue;
      end
      [a, b] = export_channels_of(order{o, 1});
      e = numel(expected) + 1;
      expected(e).type = order{o, 2};
      expected(e).tau = r.tau(shown) * 1000;
      expected(e).g = r.G(shown, c) - 1;
      if a == b
        expected(e).trace1 = trace(a);
      else
        expected(e).trace1 = trace(1);
        expected(e).trace2 = trace(2);
      end
    end
  case '.mat'
    if strcmp(r.mode, 'single') && strcmp(r.kind, 'cross')
      expected = 'its reader takes g.dc for a list of correlations and a lone one is not';
      return;
    end
    autos = find(cellfun(@(l) l(3) == l(7), r.columns));
    crosses = find(cellfun(@(l) l(3) ~= l(7), r.columns));
    for family = 1:2
      if family == 1
        columns = autos;
      else
        columns = crosses;
      end
      for p = 1:numel(columns)
        c = columns(p);
        for s = 1:numel(r.segments)
          e = numel(expected) + 1;
          if family == 1
            expected(e).type = sprintf('AC%d', p);
            if numel(autos) > 1
              % Only the segments' mean rates: two rows at 0 and 1 ms.
              rate = r.segments(s).countRate(p) / 1000;
              expected(e).trace1 = [0 rate; 1 rate];
            end
          else
            expected(e).type = sprintf('CC dual color %d', p);
          end
          % Its reader takes the lag times as they are (s).
          expected(e).tau = r.tau;
          expected(e).g = r.segments(s).G(:, c) - 1;
        end
      end
    end
end


function [same, why] = same_curve(got, expected)
same = strcmp(got.type, expected.type);
why = '';
if ~same
  why = ['type ' got.type];
  return;
end
same = close_to(got.tau, expected.tau) && close_to(got.g + 1, expected.g + 1);   % .fcs holds 1+G
if ~same
  why = 'the curve differs';
  return;
end
same = close_to(got.trace1, expected.trace1) && close_to(got.trace2, expected.trace2) && ...
  close_to(got.weight, expected.weight);
if ~same
  why = 'a trace or the weights differ';
end


function [same, why] = same_result(q, r, format)
% The imported struct against the one exported: the lags each format keeps,
% G, Gsem where the format carries it, the trace, the description.
why = '';
if strcmp(format, '.mat')
  same = isequaln(q, r);
  if ~same
    why = 'not the struct saved';
  end
  return;
end
shown = all(~isnan(r.G), 2);
same = strcmp(q.mode, r.mode) && strcmp(q.kind, r.kind) && isequal(q.columns, r.columns) && ...
  close_to(q.tau, r.tau(shown)) && close_to(q.G, r.G(shown, :)) && close_to(q.trace.time, r.trace.time) && ...
  close_to(q.trace.rate, r.trace.rate) && abs(q.elapsed - r.elapsed) < 1e-6 && strcmp(q.started, r.started) && ...
  strcmp(q.settings, r.settings) && strcmp(q.module, r.module) && close_to(q.countRate, r.countRate, 1e-6);
if strcmp(format, '.csv')
  same = same && close_to(q.Gsem, r.Gsem(shown, :));
  why = '(with Gsem)';
end
if ~same
  why = 'differs';
end


function yes = close_to(a, b, tolerance)
% Equal sizes, NaN in the same places, the rest within a relative tolerance
% (the files print 11 significant digits).
if nargin < 3
  tolerance = 1e-9;
end
a = double(a);
b = double(b);
if isempty(a) && isempty(b)
  yes = true;
  return;
end
yes = isequal(size(a), size(b)) && isequal(isnan(a), isnan(b));
if yes
  known = ~isnan(a);
  yes = all(abs(a(known) - b(known)) <= tolerance * abs(b(known)) + 1e-12);
end


function [a, b] = export_channels_of(label)
numbers = sscanf(label, 'ch%dxch%d');
a = numbers(1);
b = numbers(2);


function text = weights_named(expected)
text = '';
if ~isempty(expected(1).weight)
  text = ', weights';
end
