function failures = check_layer_options(distFolder)
%CHECK_LAYER_OPTIONS  Every refused input of korvane_measure, korvane_start,
%   korvane_read, korvane_stop, korvane_export and korvane_import raises its
%   korvane:... identifier with a message that says what to pass, and a
%   refused measurement call sends nothing: the running measurement goes on
%   as if the call had not been made.
failures = 0;
folder = layer_folder(distFolder);

% A running measurement that a refused call must leave alone.
korvane('s');
korvane('a', 2e-6, 'clock=virtual step=0.5 seed=1');
[G, trace, counts, lag, before] = korvane; %#ok<ASGLU>

m = @korvane_measure;
s = @korvane_start;
cases = {
  % call, arguments, identifier, a word of what to pass
  m, {},                                   'korvane:badDuration',   'seconds'
  m, {'10'},                               'korvane:badDuration',   'seconds'
  m, {-1},                                 'korvane:badDuration',   'seconds'
  m, {NaN},                                'korvane:badDuration',   'seconds'
  m, {[1 2]},                              'korvane:badDuration',   'seconds'
  m, {1i},                                 'korvane:badDuration',   'seconds'
  m, {1, 'Mode'},                          'korvane:optionPairs',   'Name, Value'
  m, {1, 5, 'single'},                     'korvane:optionName',    'name'
  m, {1, 'Colour', 'red'},                 'korvane:unknownOption', '''Mode'''
  m, {1, 'Mode', 'double'},                'korvane:badMode',       '''dual'''
  m, {1, 'Mode', 's'},                     'korvane:badMode',       '''single'''
  m, {1, 'Mode', 2},                       'korvane:badMode',       '''quad'''
  m, {1, 'Kind', 'both'},                  'korvane:badKind',       '''cross'''
  m, {1, 'BinTime', '2e-6'},               'korvane:badBinTime',    '2e-6'
  m, {1, 'BinTime', 2},                    'korvane:badBinTime',    '819.1875e-6'
  m, {1, 'BinTime', 50e-9},                'korvane:badBinTime',    '100e-9'
  m, {1, 'BinTime', NaN},                  'korvane:badBinTime',    'seconds'
  m, {1, 'BinTime', [1e-6 2e-6]},          'korvane:badBinTime',    'seconds'
  m, {1, 'Settings', 5},                   'korvane:badSettings',   'text'
  m, {1, 'Settings', {'N=1'}},             'korvane:badSettings',   'text'
  m, {1, 'Settings', ['ab'; 'cd']},        'korvane:badSettings',   'text'
  m, {1, 'Settings', 'seed=-3'},           'korvane:badSettings',   '18446744073709551615'
  m, {1, 'Settings', 'seed=1e3'},          'korvane:badSettings',   'whole number'
  m, {1, 'Settings', 'seed=18446744073709551616'}, 'korvane:badSettings', '18446744073709551615'
  m, {1, 'Segments', 0},                   'korvane:badSegments',   'whole number'
  m, {1, 'Segments', 2.5},                 'korvane:badSegments',   'whole number'
  m, {1, 'Segments', '4'},                 'korvane:badSegments',   'whole number'
  m, {1, 'Segments', 1e5},                 'korvane:badSegments',   '10000'
  m, {1, 'Progress', 'yes'},               'korvane:badProgress',   'true or false'
  m, {1, 'Progress', 2},                   'korvane:badProgress',   'true or false'
  m, {1, 'Reject', [true false]},          'korvane:badReject',     'true or false'
  m, {1, 'Mode', 'dual', 'mode', 'quad'},  'korvane:repeatedOption', 'once'
  s, {'Segments', 3},                      'korvane:unknownOption', '''Settings'''
  s, {'Reject', true},                     'korvane:unknownOption', '''Progress'''
  s, {'Mode', 'trio'},                     'korvane:badMode',       '''single'''
  s, {'BinTime', -1e-6},                   'korvane:badBinTime',    '100e-9'
  s, {'Kind'},                             'korvane:optionPairs',   'Name, Value'
};
for p = 1:size(cases, 1)
  [identifier, message] = error_of(@() cases{p, 1}(cases{p, 2}{:}));
  failures = expect(failures, strcmp(identifier, cases{p, 3}) && ~isempty(strfind(message, cases{p, 4})), ...
    sprintf('%s(%s) refused with %s naming %s (%s: %s)', func2str(cases{p, 1}), describe(cases{p, 2}), ...
      cases{p, 3}, cases{p, 4}, identifier, message));
end

[G, trace, counts, lag, after] = korvane; %#ok<ASGLU>
failures = expect(failures, isequal(size(G), [1120 1]) && after == before + 0.5, ...
  sprintf('the refused calls sent nothing: still single mode, the measurement went on from %g s to %g s', before, after));
korvane('e');

% Reading and stopping without korvane_start, and the file functions.
r = struct('tau', 1, 'G', 1, 'Gsem', NaN, 'columns', {{'ch1xch1'}});
others = {
  @() korvane_read(),                       'korvane:notStarted',   'korvane_start'
  @() korvane_export(),                     'korvane:exportInputs', 'file name'
  @() korvane_export(r, 'x.csv'),           'korvane:notResult',    'korvane_measure'
  @() korvane_export(42, 'x.csv'),          'korvane:notResult',    'korvane_measure'
  @() korvane_import(),                     'korvane:importFile',   'name of a file'
  @() korvane_import(7),                    'korvane:importFile',   'name of a file'
  @() korvane_import('nothing-here.asc'),   'korvane:importFile',   'pwd'
  @() korvane_import('nothing-here.csv'),   'korvane:importFile',   'pwd'
  @() korvane_import('data.xls'),           'korvane:importFormat', '.csv, .asc, .fcs or .mat'
};
stopped = error_of(@() korvane_stop());
failures = expect(failures, isempty(stopped), 'korvane_stop without a measurement does nothing');
[identifier, message] = error_of(@() stop_result());
failures = expect(failures, strcmp(identifier, 'korvane:notStarted') && ~isempty(strfind(message, 'korvane_start')), ...
  'asking korvane_stop for a result without a measurement refuses with korvane:notStarted');
for p = 1:size(others, 1)
  [identifier, message] = error_of(others{p, 1});
  failures = expect(failures, strcmp(identifier, others{p, 2}) && ~isempty(strfind(message, others{p, 3})), ...
    sprintf('%s refused with %s naming %s (%s: %s)', func2str(others{p, 1}), others{p, 2}, others{p, 3}, identifier, message));
end

% Settings the virtual correlator refuses: its reason reaches the caller as
% the error, also where its error stream is not shown.
messages = [tempname() '-messages.txt'];
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', messages);
refused = {
  @() korvane_measure(1, 'Settings', 'clock=virtual colour=red', 'Progress', false)
  @() start_and_read('clock=virtual colour=red')
};
for p = 1:numel(refused)
  [identifier, message] = error_of(refused{p});
  failures = expect(failures, strcmp(identifier, 'korvane:startRefused') && ~isempty(strfind(message, 'colour')) && ...
    ~isempty(strfind(message, 'README')), ...
    sprintf('%s: a start the virtual correlator refuses raises korvane:startRefused with its reason (%s: %s)', ...
      func2str(refused{p}), identifier, message));
end
evalin('base', 'clear korvane_partial');
if exist(messages, 'file') == 2
  delete(messages);
end
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');

drop_layer_folder(folder);
fprintf('%d failed\n', failures);


function r = stop_result()
r = korvane_stop();


function r = start_and_read(settings)
korvane_start('Settings', settings, 'Progress', false);
r = korvane_read();


function text = describe(args)
parts = cell(1, numel(args));
for p = 1:numel(args)
  value = args{p};
  if ischar(value) && size(value, 1) == 1
    parts{p} = ['''' value ''''];
  elseif isnumeric(value) && numel(value) == 1
    parts{p} = num2str(value);
  else
    parts{p} = ['<' class(value) ' ' sprintf('%dx%d', size(value, 1), size(value, 2)) '>'];
  end
end
text = strjoin(parts, ', ');
