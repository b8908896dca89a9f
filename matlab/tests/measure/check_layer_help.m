function failures = check_layer_help(distFolder)
%CHECK_LAYER_HELP  help of every function of the measurement layer, from
%   the distribution folder: its H1 line, what it must name (options,
%   formats, fields, rules), and the distribution's notes: README.txt lists
%   the functions, virtual-correlator/README.txt carries the settings table.
failures = 0;
addpath(distFolder);
topics = {
  'korvane_measure', 'KORVANE_MEASURE  One whole measurement', ...
    {'''Mode''', '''Kind''', '''BinTime''', '''Settings''', '''Segments''', '''Progress''', '''Reject''', ...
     '''Restart''', 'tau + 2 delta', 'S + k - 1', 'm + 6 sd', 'korvane_partial', 'korvane:histogramFull', 'Gsem', ...
     'valid', 'behindRealTime', 'korvane:behindRealTime', 'korvane:alreadyRunning', 'EXAMPLE'}
  'korvane_start', 'KORVANE_START  Start a measurement to read while it runs', ...
    {'korvane_read', 'korvane_stop', '512 windows', 'korvane:traceGap', '''Restart''', 'korvane:alreadyRunning', ...
     'korvane:moduleCleared', 'EXAMPLE'}
  'korvane_read', 'KORVANE_READ  Read the measurement that korvane_start started', ...
    {'NaN', 'trace', 'korvane_stop', 'korvane:moduleCleared', 'partial'}
  'korvane_stop', 'KORVANE_STOP  Stop the measurement that korvane_start started', ...
    {'korvane_start', 'korvane:moduleCleared', 'partial'}
  'korvane_export', 'KORVANE_EXPORT  Save a result struct in a file that FCS programs open', ...
    {'.csv', '.asc', '.fcs', '.mat', 'PyCorrFit', 'ALV-7004/USB', 'ConfoCor3', 'G-1', 'Gsem', 'korvane_import'}
  'korvane_import', 'KORVANE_IMPORT  Read a correlation file into a result struct', ...
    {'.csv', '.asc', '.fcs', '.mat', 'ALV-5000/E-WIN', 'repetitions', 'segments', 'korvane_export'}
  'korvane_live', 'KORVANE_LIVE  A window to run a measurement and watch it', ...
    {'Start, Stop', 'Save', '''Duration''', '''Fit''', '''OnRefresh''', 'app.start()', 'then returns', ...
     'has no timer', 'app.stop()', 'app.save(FILE)', 'app.result()', 'app.figure', 'Ctrl-C', 'behind', 'EXAMPLE'}
};
for t = 1:size(topics, 1)
  text = evalc(['help ' topics{t, 1}]);
  failures = expect(failures, ~isempty(strfind(text, topics{t, 2})), ['help ' topics{t, 1} ' starts with its H1 line']);
  missing = topics{t, 3}(cellfun(@(word) isempty(strfind(text, word)), topics{t, 3}));
  failures = expect(failures, isempty(missing) && ~isempty(strfind(text, 'See also')), ...
    sprintf('help %s names %d things it must%s', topics{t, 1}, numel(topics{t, 3}), missing_text(missing)));
end
text = evalc('help korvane');
failures = expect(failures, ~isempty(strfind(text, 'KORVANE_MEASURE')), 'help korvane points to korvane_measure');
rmpath(distFolder);

readme = fileread(fullfile(distFolder, 'README.txt'));
names = {'korvane_measure', 'korvane_start', 'korvane_read', 'korvane_stop', 'korvane_export', 'korvane_import', ...
  'korvane_live', '+kv/'};
missing = names(cellfun(@(word) isempty(strfind(readme, word)), names));
failures = expect(failures, isempty(missing), ['README.txt lists the layer''s files' missing_text(missing)]);
virtual = fileread(fullfile(distFolder, 'virtual-correlator', 'README.txt'));
keys = {'source', 'N', 'tauD', 'kappa', 'brightness', 'background', 'background1', 'darkFraction', 'darkTime', ...
  'rate', 'period', 'seed', 'clock', 'step'};
missing = keys(cellfun(@(key) isempty(regexp(virtual, ['(^|\n)\s*' key '\s'], 'once')), keys));
failures = expect(failures, isempty(missing), ...
  ['virtual-correlator/README.txt has a row for every setting' missing_text(missing)]);
fprintf('%d failed\n', failures);


function text = missing_text(missing)
text = '';
if ~isempty(missing)
  text = [' (missing: ' strjoin(missing, ', ') ')'];
end
