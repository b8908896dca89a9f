function failures = check_import_damaged(distFolder, checksFolder, count, seed)
%CHECK_IMPORT_DAMAGED  korvane_import on damaged files gives a result struct
%   whose sizes agree, or an error whose identifier starts with korvane:,
%   never another error. The files are those korvane_export writes in every
%   format (from measurements on the virtual correlator) and those of other
%   programs in fixtures/, each damaged count times with a fixed seed: bytes
%   changed, inserted or cut off, lines lost, doubled or swapped, numbers
%   turned into NaN, Inf, huge values or text. Every file in fixtures/damaged/
%   (inputs that once failed) is read too; those of the table of refusals
%   must be refused with their identifier and reason. seed (optional) picks
%   another sequence of damages.
failures = 0;
folder = layer_folder(distFolder);
work = tempname();
mkdir(work);

sources = {};
r = korvane_measure(1, 'Mode', 'single', 'Kind', 'auto', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=3', 'Progress', false);
sources = [sources exported(r, fullfile(work, 'single_auto'))];
r = korvane_measure(1, 'Mode', 'dual', 'Kind', 'cross', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=4', 'Progress', false);
sources = [sources exported(r, fullfile(work, 'dual_cross'))];
fixtures = dir(fullfile(checksFolder, 'fixtures', '*.*'));
for f = 1:numel(fixtures)
  if ~fixtures(f).isdir
    sources{end + 1} = fullfile(checksFolder, 'fixtures', fixtures(f).name); %#ok<AGROW>
  end
end

state = 20261222;
if nargin >= 4
  state = seed;
end
refusals = 0;
results = 0;
for s = 1:numel(sources)
  [~, name, extension] = fileparts(sources{s});
  original = read_bytes(sources{s});
  for k = 0:count
    % The file as it is first, then damaged.
    damaged = original;
    how = 'nothing';
    file = fullfile(work, sprintf('damaged_%s_%d%s', name, k, extension));
    if k > 0 && strcmp(extension, '.mat') && mod(k, 2) == 0
      % Half the damages of a .mat file change the saved struct itself.
      [how, state] = damage_saved_struct(sources{s}, file, state);
    else
      if k > 0
        [damaged, how, state] = damage(original, state);
      end
      write_bytes(file, damaged);
    end
    [ok, why, refused] = imports_cleanly(file);
    refusals = refusals + refused;
    results = results + (ok && ~refused);
    if ~ok
      kept = fullfile(tempdir(), sprintf('korvane_damaged_%s_%d%s', name, k, extension));
      copyfile(file, kept);
      failures = expect(failures, false, sprintf('%s%s damaged by %s (kept as %s): %s', name, extension, how, kept, why));
    end
    delete(file);
  end
end
fprintf('%d files (each source as it is and damaged) of %d sources: %d results, %d korvane: errors\n', ...
  (count + 1) * numel(sources), numel(sources), results, refusals);

% Files that must be refused, with the identifier and a word of the reason;
% every other file of fixtures/damaged/ gives a result or a korvane: error.
refusals = {
  'g_lag_times_missing.mat',        'korvane:importFormat', 'g.act'
  'g_curve_text.mat',               'korvane:importFormat', 'matrix of numbers'
  'g_curve_cells.mat',              'korvane:importFormat', 'matrix of numbers'
  'g_lags_short.mat',               'korvane:importFormat', 'one row per lag'
  'g_kept_zero.mat',                'korvane:importFormat', 'g.kept'
  'g_kept_fraction.mat',            'korvane:importFormat', 'g.kept'
  'g_kept_beyond.mat',              'korvane:importFormat', 'g.kept'
  'g_count_rate_text.mat',          'korvane:importFormat', 'g.countRate'
  'r_valid_text.mat',               'korvane:importFormat', 'valid'
  'r_settings_number.mat',          'korvane:importFormat', 'settings'
  'correlation_array_1e9_rows.fcs', 'korvane:importFormat', '1e9 2'
  'count_rate_text.fcs',            'korvane:importFormat', 'row of two numbers'
};
recorded = dir(fullfile(checksFolder, 'fixtures', 'damaged', '*.*'));
names = {recorded(~[recorded.isdir]).name};
for f = 1:numel(names)
  file = fullfile(checksFolder, 'fixtures', 'damaged', names{f});
  row = find(strcmp(refusals(:, 1), names{f}));
  if isempty(row)
    [ok, why] = imports_cleanly(file);
    failures = expect(failures, ok, sprintf('fixtures/damaged/%s: %s', names{f}, why));
    continue;
  end
  [identifier, message] = error_of(@() korvane_import(file));
  failures = expect(failures, strcmp(identifier, refusals{row, 2}) && ~isempty(strfind(message, refusals{row, 3})), ...
    sprintf('fixtures/damaged/%s refused with %s naming ''%s'' (%s: %s)', names{f}, refusals{row, 2}, refusals{row, 3}, ...
    identifier, message));
end
missing = setdiff(refusals(:, 1), names);
failures = expect(failures, isempty(missing), sprintf('every file of the refusals is in fixtures/damaged (missing: %s)', ...
  strjoin(missing', ' ')));
drop_layer_folder(folder);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(work, 's');


function files = exported(r, stem)
% One file a format; of the one-file-per-column set of .csv, the first.
files = {};
extensions = {'.csv', '.asc', '.fcs', '.mat'};
for e = 1:numel(extensions)
  written = korvane_export(r, [stem extensions{e}]);
  files{end + 1} = written{1}; %#ok<AGROW>
end


function [ok, why, refused] = imports_cleanly(file)
ok = true;
why = 'a result';
refused = false;
try
  r = korvane_import(file);
  why = inconsistency(r);
  ok = isempty(why);
catch err
  refused = true;
  why = sprintf('%s: %s', err.identifier, err.message);
  ok = strncmp(err.identifier, 'korvane:', 8);
end


function why = inconsistency(r)
% Empty when the sizes of r agree with each other as the result struct's do.
why = '';
needed = {'tau', 'G', 'Gsem', 'columns', 'trace', 'histogram', 'countRate', 'elapsed', 'mode', 'kind', ...
  'segments', 'valid'};
for n = 1:numel(needed)
  if ~isfield(r, needed{n})
    why = ['no field ' needed{n}];
    return;
  end
end
L = numel(r.tau);
C = size(r.G, 2);
checks = {
  isnumeric(r.tau) && isequal(size(r.tau), [L 1]), 'tau is not a column'
  isnumeric(r.G) && size(r.G, 1) == L && ndims(r.G) == 2, 'G has not one row per lag'
  isequal(size(r.Gsem), size(r.G)), 'Gsem and G differ in size'
  iscellstr(r.columns) && numel(r.columns) == C, 'not one column label per column of G'
  isfield(r.trace, 'time') && isfield(r.trace, 'rate') && size(r.trace.rate, 2) == 2 && ...
    size(r.trace.rate, 1) == numel(r.trace.time), 'trace.time and trace.rate differ in rows'
  isfield(r.histogram, 'counts') && size(r.histogram.counts, 2) == 2, 'the histogram has not two columns'
  isequal(size(r.countRate), [1 2]), 'countRate is not 1 x 2'
  isnumeric(r.elapsed) && isscalar(r.elapsed), 'elapsed is not a number'
  ischar(r.mode) && ischar(r.kind), 'mode or kind is not text'
  numel(r.valid) == numel(r.segments), 'valid has not one entry per segment'
};
for c = 1:size(checks, 1)
  if ~checks{c, 1}
    why = checks{c, 2};
    return;
  end
end
for s = 1:numel(r.segments)
  if ~isequal(size(r.segments(s).G), size(r.G))
    why = sprintf('segment %d has a G of another size', s);
    return;
  end
end


function [how, state] = damage_saved_struct(source, file, state)
% The struct r of a .mat file of korvane_export, one field of it removed,
% emptied, made text or NaN, or cut by a row, saved as korvane_export saves.
saved = load(source);
r = saved.r;
fields = {'tau', 'G', 'Gsem', 'columns', 'trace', 'histogram', 'countRate', 'elapsed', 'mode', 'kind', ...
  'segments', 'valid'};
[f, state] = next_below(numel(fields), state);
field = fields{f + 1};
[choice, state] = next_below(5, state);
switch choice
  case 0
    r = rmfield(r, field);
    how = sprintf('r.%s removed', field);
  case 1
    r.(field) = [];
    how = sprintf('r.%s emptied', field);
  case 2
    r.(field) = 'text';
    how = sprintf('r.%s made text', field);
  case 3
    r.(field) = NaN;
    how = sprintf('r.%s made NaN', field);
  otherwise
    value = r.(field);
    if size(value, 1) > 1
      value = value(2:end, :);
    end
    r.(field) = value;
    how = sprintf('r.%s cut by a row', field);
end
save(file, '-v7', 'r');


function [bytes, how, state] = damage(bytes, state)
% One damage of the file's bytes, chosen and placed by the generator.
[choice, state] = next_below(7, state);
n = numel(bytes);
switch choice
  case 0
    [k, state] = next_below(8, state);
    for j = 0:k
      [at, state] = next_below(max(n, 1), state);
      [value, state] = next_below(256, state);
      bytes(at + 1) = value;
    end
    how = sprintf('%d changed bytes', k + 1);
  case 1
    [at, state] = next_below(n + 1, state);
    bytes = bytes(1:at);
    how = sprintf('a cut after %d bytes', at);
  case 2
    [at, state] = next_below(n + 1, state);
    [k, state] = next_below(40, state);
    inserted = zeros(1, k + 1);
    for j = 1:k + 1
      [inserted(j), state] = next_below(256, state);
    end
    bytes = [bytes(1:at) inserted bytes(at + 1:end)];
    how = sprintf('%d bytes inserted at %d', k + 1, at);
  otherwise
    lines = split_lines(bytes);
    m = numel(lines);
    [a, state] = next_below(m, state);
    [b, state] = next_below(m, state);
    a = a + 1;
    b = b + 1;
    switch choice
      case 3
        lines(a) = [];
        how = sprintf('line %d lost', a);
      case 4
        lines = [lines(1:a) lines(a:end)];
        how = sprintf('line %d doubled', a);
      case 5
        lines([a b]) = lines([b a]);
        how = sprintf('lines %d and %d swapped', a, b);
      otherwise
        replacements = {'NaN', 'Inf', '-Inf', '1e400', '-0', '', 'x', '1e-400', ...
          '123456789012345678901234567890', '-1', '0'};
        [r, state] = next_below(numel(replacements), state);
        [lines{a}, replaced] = replace_number(lines{a}, replacements{r + 1});
        how = sprintf('a number of line %d (%s) made ''%s''', a, replaced, replacements{r + 1});
    end
    bytes = [lines{:}];
end


function lines = split_lines(bytes)
% The bytes in lines, each with its line end.
ends = find(bytes == 10);
starts = [1 ends + 1];
ends = [ends numel(bytes)];
lines = {};
for j = 1:numel(starts)
  if starts(j) <= ends(j)
    lines{end + 1} = bytes(starts(j):ends(j)); %#ok<AGROW>
  end
end
if isempty(lines)
  lines = {zeros(1, 0)};
end


function [line, replaced] = replace_number(line, replacement)
% The first number of the line, replaced; found byte by byte, as the line
% need not be valid text.
digit = line >= 48 & line <= 57;
first = find(digit, 1);
replaced = 'none';
if ~isempty(first)
  part = digit | line == 46 | line == 101 | line == 69 | line == 43 | line == 45;
  last = first;
  while last < numel(line) && part(last + 1)
    last = last + 1;
  end
  if first > 1 && (line(first - 1) == 45 || line(first - 1) == 43)
    first = first - 1;
  end
  replaced = char(line(first:last));
  line = [line(1:first - 1) double(replacement) line(last + 1:end)];
end


function [value, state] = next_below(limit, state)
% A value from 0 to limit - 1 of a small multiplicative generator: the same
% sequence in every host and version.
state = mod(state * 16807, 2147483647);
value = mod(state, max(limit, 1));


function bytes = read_bytes(file)
id = fopen(file, 'r');
bytes = fread(id, Inf, 'uint8=>double')';
fclose(id);


function write_bytes(file, bytes)
id = fopen(file, 'w');
fwrite(id, bytes, 'uint8');
fclose(id);
