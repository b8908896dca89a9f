function failures = check_result(distFolder)
%CHECK_RESULT  One result struct: every producer (korvane_measure,
%   korvane_start/read/stop, korvane_average, korvane_import of each
%   format) returns the fields of kv.result.make in its order, each as
%   kv.result.check's whole definition ('import') has it; an import of any
%   format averages with korvane_average; kv.result.check refuses each
%   broken part by name, for every purpose with its own identifier; the
%   columns' channels come from the mode table for every mode and kind.
failures = 0;
folder = layer_folder(distFolder);
files = tempname();
mkdir(files);
cleanup = onCleanup(@() remove_folders(folder, files));

% ---- the producers
settings = 'clock=virtual step=0.5 seed=4 N=2';
measured = korvane_measure(1, 'Mode', 'dual', 'Kind', 'cross', 'Segments', 2, 'Settings', settings, 'Progress', false);
korvane_start('Mode', 'quad', 'Settings', settings, 'Progress', false);
read = korvane_read();
stopped = korvane_stop();
made = kv.result.make(struct('tau', measured.tau, 'G', measured.G));
fields = fieldnames(made)';
results = {'korvane_measure', measured; 'korvane_read', read; 'korvane_stop', stopped};
for extension = {'.csv', '.asc', '.fcs', '.mat'}
  file = fullfile(files, ['sample' extension{1}]);
  korvane_export(measured, file);
  results(end + 1, :) = {['korvane_import of ' extension{1}], korvane_import(file)}; %#ok<AGROW>
end
imports = results(4:end, 2);
for k = 1:numel(imports)
  try
    averaged = korvane_average(imports([k k]));
    failed = '';
  catch failure
    averaged = [];
    failed = failure.message;
  end
  failures = expect(failures, isempty(failed) && numel(averaged.segments) == 2 * numel(imports{k}.segments), ...
    sprintf('korvane_average of two results of %s: every segment of both (%s)', results{3 + k, 1}, failed));
  if isempty(failed)
    results(end + 1, :) = {['korvane_average of ' results{3 + k, 1}], averaged}; %#ok<AGROW>
  end
end
for k = 1:size(results, 1)
  [name, r] = results{k, :};
  own = fieldnames(r)';
  failures = expect(failures, isequal(own(1:min(end, numel(fields))), fields), ...
    sprintf('%s: the fields of kv.result.make in its order (%s)', name, strjoin(own, ' ')));
  [identifier, message] = error_of(@() kv.result.check(r, 'import', 'korvane_import', 'x.mat'));
  failures = expect(failures, isempty(identifier), sprintf('%s: a whole result (%s)', name, message));
  segmentFields = fieldnames(r.segments)';
  failures = expect(failures, isequal(segmentFields, {'G', 'countRate', 'elapsed', 'trace', 'histogram', 'settings'}), ...
    sprintf('%s: each segment with G, countRate, elapsed, trace, histogram, settings (%s)', name, strjoin(segmentFields, ' ')));
end
failures = expect(failures, isequal(size(made.Gsem), size(measured.G)) && all(isnan(made.Gsem(:))) && isequal(made.columns, cell(1, 0)) && ...
  isequal(size(made.histogram.counts), [2048 2]) && all(isnan(made.countRate)) && made.elapsed == 0 && ...
  isempty(made.segments) && isequal(made.valid, true(1, 0)) && made.partial == false && made.behindRealTime == 0, ...
  'kv.result.make of tau and G alone: every other part as none');

% A file's columns as an importer reads them: a column held twice is named.
info = struct('tau', measured.tau, 'G', measured.G(:, [1 2 2]), 'columns', {{'ch1xch1', 'ch2xch2', 'ch2xch2'}});
[identifier, message] = error_of(@() kv.formats.assemble(info));
failures = expect(failures, strcmp(identifier, 'korvane:importFormat') && ~isempty(strfind(message, 'ch2xch2 twice')), ...
  sprintf('a file holding ch2xch2 twice: refused naming it (%s: %s)', identifier, message));
info.columns = {'ch2xch1', 'ch1xch1'};
info.G = info.G(:, 1:2);
q = kv.formats.assemble(info);
failures = expect(failures, strcmp(q.mode, 'dual') && strcmp(q.kind, 'cross') && isequal(q.columns, info.columns) && ...
  numel(q.segments) == 1 && isequaln(q.segments.G, info.G) && all(q.valid), ...
  sprintf('two columns of no mode or kind: dual (%s), cross from the first (%s), G the one segment, the columns as held', ...
    q.mode, q.kind));

% ---- refusals: each part that does not fit is named
whole = measured;
broken = {
  % what changes, the part the refusal names
  @(r) rmfield(r, 'valid'),                       'segments or valid is missing'
  @(r) setfield(r, 'tau', r.tau'),                'tau is not a column'
  @(r) setfield(r, 'G', r.G(2:end, :)),           'G has not one row per lag'
  @(r) setfield(r, 'Gsem', r.Gsem(:, 1)),         'Gsem is not of the size of G'
  @(r) setfield(r, 'columns', r.columns(1)),      'columns has not one label per column'
  @(r) setfield(r, 'trace', struct('time', [1; 2], 'rate', [1 2])), 'trace.time and trace.rate'
  @(r) setfield(r, 'histogram', struct('counts', 1)), 'histogram.counts has not two columns'
  @(r) setfield(r, 'countRate', 1),               'countRate is not 1 x 2'
  @(r) setfield(r, 'elapsed', 'long'),            'elapsed is not a number'
  @(r) setfield(r, 'mode', 2),                    'mode or kind is not text'
  @(r) setfield(r, 'started', 7),                 'settings, started or module is not text'
  @(r) setfield(r, 'binTime', [1 2]),             'binTime or partial is not one number'
  @(r) setfield(r, 'valid', true),                'valid has not one entry per segment'
  @(r) setfield(r, 'valid', [2 1]),               'valid is not true or false'
  @(r) setfield(r, 'segments', setfield(r.segments, {2}, 'G', 1)), 'segment 2 has a G of another size'
};
for p = 1:size(broken, 1)
  [identifier, message] = error_of(@() kv.result.check(broken{p, 1}(whole), 'import', 'korvane_import', 'saved.mat'));
  failures = expect(failures, strcmp(identifier, 'korvane:importFormat') && ~isempty(strfind(message, broken{p, 2})) && ...
    ~isempty(strfind(message, 'saved.mat')), sprintf('import: %s (%s: %s)', broken{p, 2}, identifier, message));
end
purposes = {
  % r, purpose, caller, where, identifier, words of the message
  42,                          'export',  'korvane_export', [], 'korvane:notResult',     'korvane_export: the first input must be a result struct'
  rmfield(whole, 'kind'),      'export',  'korvane_export', [], 'korvane:notResult',     'korvane_measure, korvane_read or korvane_import'
  rmfield(whole, 'segments'),  'average', 'korvane_average', 3, 'korvane:notResult',     'korvane_average: input 3 is not a result struct'
  rmfield(whole, 'mode'),      'import',  'korvane_import', 'a.mat', 'korvane:notResult', 'korvane_import: the first input'
  struct('tau', 1),            'fit',     'korvane_fit',    [], 'korvane:fit:notResult', 'korvane_fit: the first input must be one result struct'
  setfield(whole, 'Gsem', 1),  'fit',     'korvane_plot',   [], 'korvane:plot:notResult', 'Gsem of the size of G'
  [whole whole],               'fit',     'korvane_fccs',   [], 'korvane:fccs:notResult', 'korvane_fccs:'
  setfield(whole, 'tau', []),  'fit',     'korvane_calibrate', [], 'korvane:calibrate:notResult', 'tau (L x 1, s)'
};
for p = 1:size(purposes, 1)
  [r, purpose, caller, where, wanted, words] = purposes{p, :};
  [identifier, message] = error_of(@() kv.result.check(r, purpose, caller, where));
  failures = expect(failures, strcmp(identifier, wanted) && ~isempty(strfind(message, words)), ...
    sprintf('%s for %s: %s naming "%s" (%s: %s)', purpose, caller, wanted, words, identifier, message));
end
for purpose = {'export', 'average', 'import', 'fit'}
  [identifier, message] = error_of(@() kv.result.check(whole, purpose{1}, 'korvane_x', 1));
  failures = expect(failures, isempty(identifier), sprintf('a measured result passes the check for %s (%s)', purpose{1}, message));
end

% ---- channels: from the mode table, through labels made of them
device = kv.device.facts();
for m = 1:numel(device.modes)
  for kind = {device.kinds.name}
    channels = device.modes(m).channels.(kind{1});
    labels = kv.result.column_labels(device.modes(m).name, kind{1});
    found = zeros(size(channels));
    for c = 1:numel(labels)
      [found(c, 1), found(c, 2)] = kv.result.channels(labels, c);
    end
    failures = expect(failures, isequal(found, channels) && numel(labels) == device.modes(m).columns, ...
      sprintf('%s/%s: the channels of its labels %s are the table''s', device.modes(m).name, kind{1}, strjoin(labels, ' ')));
  end
end
[a, b] = kv.result.channels(struct('tau', 1, 'G', 1), 1);
[c, d] = kv.result.channels({'ch1xch2', 'ch2xch1'}, 2);
failures = expect(failures, isequal([a b c d], [1 1 2 1]), ...
  'a result without labels is channel 1 for both; ch2xch1 is channel 2 direct, 1 delayed');


function remove_folders(folder, files)
rmpath(folder);
rmdir(folder, 's');
rmdir(files, 's');
