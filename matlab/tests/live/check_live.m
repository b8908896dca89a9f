function failures = check_live(distFolder, shotFile)
%CHECK_LIVE  korvane_live in a real window (Octave's qt toolkit on a virtual
%   display): its refusals open no window; every control used through its
%   callback, and Start and Stop clicked with the mouse (xdotool); the lines grow while it measures; Stop, closing the window and
%   an error stop the correlator and keep what was measured; Save writes a
%   file korvane_import reads back; a refused entry stops Start; Save while
%   it runs says what the file holds; repeated runs (their files, seeds,
%   average, a run unticked), the readout, the lag range and the column
%   fitted; the window at sizes from 1024 by 700 to 2560 by 1440. With
%   shotFile, a picture of the screen
%   (imagemagick's import) is saved there while the window shows a
%   measurement.
failures = 0;
folder = layer_folder(distFolder);
% A message file of its own: other tests running at the same time write the
% shared one.
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(folder, 'virtual-correlator-messages.txt'));
virtual = 'clock=virtual step=0.25 seed=7';

% ---- refusals: before any window opens
before = numel(findall(0, 'type', 'figure'));
refusals = {
  {'Mode'},                      'korvane:optionPairs'
  {'Mode', 'triple'},            'korvane:badMode'
  {'Duration', -1},              'korvane:badDuration'
  {'Duration', 'long'},          'korvane:badDuration'
  {'Fit', '4D'},                 'korvane:live:badFit'
  {'Segments', 4},               'korvane:live:segmentsWithoutDuration'
  {'Segments', 0, 'Duration', 5}, 'korvane:badSegments'
  {'Reject', true},              'korvane:unknownOption'
  {'Colour', 'red'},             'korvane:unknownOption'
  {'OnRefresh', 5},              'korvane:live:badOnRefresh'
  {'Settings', 'seed=x'},        'korvane:badSettings'
  {'Runs', 0, 'Duration', 1},    'korvane:live:badRuns'
  {'Runs', 3},                   'korvane:live:runsWithoutDuration'
  {'LagRange', [1e-3 1e-6]},     'korvane:live:badLagRange'
  {'FitColumn', 7},              'korvane:live:badFitColumn'
  {'RunFile', ''},               'korvane:live:badRunFile'
};
for n = 1:size(refusals, 1)
  [identifier, message] = error_of(@() korvane_live(refusals{n, 1}{:}));
  failures = expect(failures, strcmp(identifier, refusals{n, 2}) && ~isempty(strfind(message, 'korvane_live')), ...
    sprintf('refused with %s: %s', refusals{n, 2}, message));
end
failures = expect(failures, numel(findall(0, 'type', 'figure')) == before, 'a refused call opens no window');

% ---- every control through its callback, then Start: quad mode, a fit
setappdata(0, 'check_live_log', zeros(0, 3));
app = korvane_live('OnRefresh', @log_refresh);
fig = app.figure;
set_control(fig, 'mode', 'value', 3);
set_control(fig, 'kind', 'value', 1);
set_control(fig, 'binTime', 'string', 'abc');
failures = expect(failures, ~isempty(strfind(control_text(fig, 'message'), 'microseconds from 0.1 to 819.1875')) && ...
  strcmp(control_text(fig, 'binTime'), 'abc') && is_red(fig, 'message'), ...
  'a bin time that is no number is refused in words, in red, and stays in its box to be corrected');
set_control(fig, 'binTime', 'string', '2e-6');
failures = expect(failures, ~isempty(strfind(control_text(fig, 'message'), '2e-06 looks like seconds: in microseconds that is 2')), ...
  ['a bin time in seconds: ' control_text(fig, 'message')]);
set_control(fig, 'binTime', 'string', '2');
set_control(fig, 'duration', 'string', '3');
set_control(fig, 'segments', 'string', '3');
set_control(fig, 'settings', 'string', virtual);
set_control(fig, 'fit', 'value', 2);
failures = expect(failures, panel_count(fig) == 5, ...
  'before the start: the panels of quad mode with a fit (curve, residuals, box, trace, histogram)');
press(fig, 'start');
r = app.result();
log = getappdata(0, 'check_live_log');
failures = expect(failures, isstruct(r) && isequal(size(r.G), [288 4]) && r.binTime == 2e-6 && ...
  strcmp(r.settings, virtual) && r.elapsed >= 3 && ~r.partial, ...
  sprintf('Start measured what the controls say: quad, 2 us bins, the start text, %.2f s', r.elapsed));
failures = expect(failures, size(log, 1) >= 6 && all(diff(log(:, 2)) > 0) && all(diff(log(:, 1)) >= 0) && ...
  log(end, 1) > log(1, 1) && log(end, 3) > 0, ...
  sprintf('%d refreshes; the G points grew from %d to %d, the trace from %d to %d windows, the histogram drawn', ...
  size(log, 1), log(1, 1), log(end, 1), log(1, 2), log(end, 2)));
failures = expect(failures, correlator_stopped(r), 'after the duration the correlator is stopped');
windows = arrayfun(@(segment) numel(segment.trace.time), r.segments);
early = r.tau >= 1e-6 & r.tau <= 1e-3;
failures = expect(failures, numel(r.segments) == 3 && all(r.valid) && all(abs([r.segments.elapsed] - 1) < 0.3) && ...
  all(all(r.Gsem(early, :) > 0)) && numel(r.trace.time) == sum(windows) && all(diff(r.trace.time) > 0), ...
  sprintf('3 segments of %s s: Gsem from their spread, one trace of %d windows in order', ...
  sprintf('%.2f ', [r.segments.elapsed]), numel(r.trace.time)));
seeds = regexprep({r.segments.settings}, '.*seed=', '');
pooled = pooled_g(r.segments, 1:3, r.binTime, r.columns);
failures = expect(failures, max(max(abs(r.G(early, :) - pooled(early, :)))) < 1e-12 && isequal(seeds, {'7', '8', '9'}) && ...
  abs(sum(r.histogram.counts(:, 1)) * r.binTime - r.elapsed) < 1e-3, ...
  'G pooled over the whole measurement as korvane_measure pools it, each segment with its own seed, the histogram of all three');
layout = getappdata(fig, 'korvane_plot');
bars = get(layout.correlation.bars(1), 'ydata');
failures = expect(failures, sum(isfinite(bars)) >= 2 * sum(early), 'the window draws the error bars');
failures = expect(failures, strcmp(get(findobj(fig, 'tag', 'start'), 'enable'), 'on') && ...
  strcmp(get(findobj(fig, 'tag', 'stop'), 'enable'), 'off') && ~isempty(strfind(control_text(fig, 'status'), 'stopped')), ...
  'the controls are free again and the status line says stopped');
texts = get(findobj(fig, 'type', 'text'), 'string');
failures = expect(failures, any(~cellfun(@isempty, regexp(texts, '^N +[0-9.e+-]+ \+- [0-9.e+-]+$', 'once'))), ...
  'the fitted N with its error is on the figure');
if nargin > 1 && ~isempty(shotFile)
  drawnow;
  pause(0.5);
  failures = expect(failures, system(['import -window root ''' shotFile '''']) == 0, ['a picture of the screen in ' shotFile]);
end

% Save through its button (the dialog answered) and app.save: both read back.
saved = tempname();
mkdir(saved);
setappdata(fig, 'saveDialog', @(varargin) deal('through the button', saved, 2));
press(fig, 'save');
back = korvane_import(fullfile(saved, 'through the button.asc'));
shown = all(isfinite(r.G), 2);
failures = expect(failures, isequal(size(back.G), [sum(shown) 4]) && max(max(abs(back.G - r.G(shown, :)))) < 1e-5, ...
  'Save writes the ALV file chosen in the dialog, which korvane_import reads back');
app.save(fullfile(saved, 'by app.save.mat'));
back = korvane_import(fullfile(saved, 'by app.save.mat'));
failures = expect(failures, isequaln(back.G, r.G) && isequal(back.trace.time, r.trace.time), ...
  'app.save writes a .mat file that korvane_import reads back');
[identifier, message] = error_of(@() app.save(fullfile(saved, 'x.txt')));
failures = expect(failures, strncmp(identifier, 'korvane:', 8), ['an unknown format is refused: ' message]);

% ---- Stop: pressed after the third refresh (the measurement before it was
% saved, so nothing goes to korvane_previous)
evalin('base', 'clear korvane_previous');
setappdata(0, 'check_live_log', zeros(0, 3));
set_control(fig, 'duration', 'string', '');
setappdata(0, 'check_live_action', {3, @() press(fig, 'stop')});
app.start();
r = app.result();
log = getappdata(0, 'check_live_log');
failures = expect(failures, size(log, 1) == 3 && isstruct(r) && r.elapsed >= 0.75 && ~r.partial && correlator_stopped(r), ...
  sprintf('Stop after 3 refreshes: %d refreshes, %.2f s kept, the correlator stopped', size(log, 1), r.elapsed));
failures = expect(failures, evalin('base', 'exist(''korvane_previous'', ''var'')') == 0, ...
  'a saved measurement is replaced without a copy');

% ---- an error during the measurement: raised by app.start(), data kept;
% the start keeps the unsaved measurement before it
stopped = r;
evalin('base', 'clear korvane_previous');
setappdata(0, 'check_live_log', zeros(0, 3));
setappdata(0, 'check_live_action', {2, @() error('check:refresh', 'a script''s error')});
[identifier, message] = error_of(@() app.start());
r = app.result();
failures = expect(failures, strcmp(identifier, 'check:refresh') && isstruct(r) && r.partial && r.elapsed > 0 && ...
  correlator_stopped(r) && ~isempty(strfind(control_text(fig, 'message'), 'a script''s error')), ...
  sprintf('an error stops the correlator, keeps %.2f s (partial) and is shown in words', r.elapsed));
failures = expect(failures, evalin('base', 'exist(''korvane_previous'', ''var'')') == 1 && ...
  isequaln(evalin('base', 'korvane_previous'), stopped), ...
  'the start put the measurement before it, not saved, in korvane_previous');
evalin('base', 'clear korvane_previous');

% ---- a start text the virtual correlator refuses: in words, nothing kept
set_control(fig, 'settings', 'string', 'colour=red');
setappdata(0, 'check_live_action', {});
press(fig, 'start');
failures = expect(failures, isempty(app.result()) && ~isempty(strfind(control_text(fig, 'message'), 'colour')), ...
  ['a refused start text is shown in words: ' control_text(fig, 'message')]);
[identifier, message] = error_of(@() app.start());
failures = expect(failures, strcmp(identifier, 'korvane:startRefused'), ['app.start() raises it: ' message]);

% ---- the window works on after its function is cleared (clear all and
% clear functions clear it too), then is closed while it measures, on the
% wall clock
clear korvane_live
[identifier, message] = error_of(@() set_control(fig, 'settings', 'string', 'seed=3'));
failures = expect(failures, isempty(message) && strcmp(control_text(fig, 'settings'), 'seed=3'), ...
  ['after clear korvane_live the controls still work ' message]);
setappdata(0, 'check_live_log', zeros(0, 3));
setappdata(0, 'check_live_action', {2, @() close(fig)});
app.start();
r = app.result();
failures = expect(failures, ~ishandle(fig) && isstruct(r) && r.elapsed > 0.25 && ~r.partial && correlator_stopped(r), ...
  sprintf('closing the window stops the correlator and keeps %.2f s', r.elapsed));
[identifier, message] = error_of(@() app.start());
failures = expect(failures, strcmp(identifier, 'korvane:live:closed'), ['a closed window starts nothing: ' message]);

% ---- real clicks of the mouse (xdotool) on the buttons, on the wall clock:
% Start while the window waits, Stop while it measures
app = korvane_live('Settings', 'seed=6', 'Duration', 1, 'OnRefresh', @log_refresh);
setappdata(0, 'check_live_log', zeros(0, 3));
setappdata(0, 'check_live_action', {});
drawnow;
pause(0.5);
click(app.figure, 'start');
% The click's callback runs during a pause, until the duration is reached.
for k = 1:100
  pause(0.1);
  r = app.result();
  if ~isempty(r)
    break;
  end
end
failures = expect(failures, isstruct(r) && r.elapsed >= 1 && correlator_stopped(r), ...
  sprintf('a click on Start measures the duration (%.2f s) and stops', r.elapsed));
set_control(app.figure, 'duration', 'string', '');
setappdata(0, 'check_live_log', zeros(0, 3));
% The click's event reaches the window after a moment; a stop at the 25th
% refresh ends the case should it never come.
setappdata(0, 'check_live_action', {3, @() click(app.figure, 'stop'); 25, @() app.stop()});
app.start();
r = app.result();
log = getappdata(0, 'check_live_log');
failures = expect(failures, size(log, 1) < 25 && isstruct(r) && ~r.partial && correlator_stopped(r), ...
  sprintf('a click on Stop while it measures: stopped after %d refreshes, %.2f s kept', size(log, 1), r.elapsed));
close(app.figure);

% ---- a closed window that measured nothing; the status line on the wall clock
app = korvane_live('Duration', 1, 'Settings', 'seed=4');
app.start();
status = control_text(app.figure, 'status');
failures = expect(failures, ~isempty(regexp(status, '[0-9.]+ s behind real time', 'once')) && ...
  ~isempty(regexp(status, 'kHz', 'once')), ['the status line: ' status]);
close(app.figure);
r = app.result();
failures = expect(failures, ~ishandle(app.figure) && r.elapsed >= 1, 'a stopped window closes at once');

failures = check_entries(failures, virtual);
failures = check_runs(failures, virtual, saved);
failures = check_sizes(failures, virtual);

setappdata(0, 'check_live_action', {});
clear korvane
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
rmdir(saved, 's');
fprintf('%d failed\n', failures);


function failures = check_entries(failures, virtual)
% A refused entry stays in its box and stops Start, which says why; Save
% while it runs says what the file holds, not in red.
app = korvane_live('Duration', 1, 'Settings', virtual, 'OnRefresh', @log_refresh);
fig = app.figure;
set_control(fig, 'duration', 'string', 'ten');
press(fig, 'start');
failures = expect(failures, isempty(app.result()) && strcmp(control_text(fig, 'duration'), 'ten') && ...
  strcmp(control_text(fig, 'status'), 'not started') && is_red(fig, 'message') && ...
  ~isempty(strfind(control_text(fig, 'message'), 'duration box holds ''ten''')), ...
  ['a duration of ''ten'': nothing runs, the box keeps it, and Start says: ' control_text(fig, 'message')]);
[identifier, message] = error_of(@() app.start());
failures = expect(failures, strcmp(identifier, 'korvane:live:badEntry'), ['app.start() raises it: ' message]);
set_control(fig, 'duration', 'string', '2');
folder = tempname();
mkdir(folder);
setappdata(fig, 'saveDialog', @(varargin) deal('while running.mat', folder, 4));
setappdata(0, 'check_live_log', zeros(0, 3));
setappdata(0, 'check_live_action', {3, @() press(fig, 'save')});
app.start();
setappdata(0, 'check_live_action', {});
kept = korvane_import(fullfile(folder, 'while running.mat'));
said = control_text(fig, 'message');
failures = expect(failures, app.result().elapsed >= 2 && kept.elapsed < app.result().elapsed && ...
  ~isempty(strfind(said, sprintf('the %.1f s measured when it was written', kept.elapsed))) && ~is_red(fig, 'message'), ...
  sprintf('Save while it runs writes %.2f s of %.2f and says so, not in red: %s', kept.elapsed, app.result().elapsed, said));
close(fig);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');


function failures = check_runs(failures, virtual, saved)
% Repeated runs: each in the list with its count rate and fit, each saved
% as a numbered file, the list's average of the runs ticked; the readout,
% the lag range and the column fitted.
pattern = fullfile(saved, 'run.mat');
save(fullfile(saved, 'run_001.mat'), 'pattern');   % taken already: the runs count on
app = korvane_live('Mode', 'dual', 'Duration', 1, 'Segments', 2, 'Runs', 3, 'Fit', '3D', 'Settings', virtual, ...
  'RunFile', pattern);
fig = app.figure;
press(fig, 'start');
list = app.runs();
files = {list.file};
failures = expect(failures, numel(list) == 3 && all([list.use]) && ...
  isequal(files, fullfile(saved, {'run_002.mat', 'run_003.mat', 'run_004.mat'})), ...
  ['three runs, each saved as the next numbered file: ' strjoin(files, ', ')]);
same = true;
for k = 1:numel(list)
  back = korvane_import(files{k});
  same = same && isequaln(back.G, list(k).result.G) && list(k).result.elapsed == 1 && ~isempty(list(k).fit);
end
seeds = regexprep(arrayfun(@(e) e.result.segments(1).settings, list, 'UniformOutput', false), '.*seed=', '');
failures = expect(failures, same && isequal(seeds, {'7', '9', '11'}), ...
  ['each file holds its run, each run its fit, and each run its own seeds (', strjoin(seeds, ' '), ')']);
pooled = korvane_average({list.result});
r = app.result();
failures = expect(failures, isequaln(r.G, pooled.G) && isequaln(r.Gsem, pooled.Gsem) && r.elapsed == 3, ...
  'the result is the average of the three runs as korvane_average pools them');
rows = get(findobj(fig, 'tag', 'runList'), 'data');
failures = expect(failures, isequal(size(rows), [3 8]) && all([rows{:, 1}]) && isequal([rows{:, 2}], 1:3) && ...
  ~isempty(strfind(rows{2, 4}, sprintf('%.1f', list(2).result.countRate(1) / 1000))) && ...
  ~isempty(strfind(rows{3, 7}, 'tauD')) && strcmp(rows{1, 8}, 'run_002.mat'), ...
  'the list shows each run''s count rates, fit and file');
% The readout without a fit: G(0) - 1 of the first lags from 1 us, N, the count rates.
early = find(isfinite(r.G(:, 1)) & r.tau >= 1e-6, 5);
amplitude = mean(r.G(early, 1)) - 1;
failures = expect(failures, strcmp(control_text(fig, 'readout2'), sprintf('G(0)-1 %.4g', amplitude)) && ...
  strcmp(control_text(fig, 'readout3'), sprintf('N      %.4g', 1 / amplitude)) && ...
  strcmp(control_text(fig, 'readout4'), sprintf('kHz    %.1f / %.1f', r.countRate / 1000)) && ...
  strcmp(control_text(fig, 'readout5'), 'average of 3 of 3 runs'), ...
  sprintf('the readout: %s, %s, %s', control_text(fig, 'readout2'), control_text(fig, 'readout3'), control_text(fig, 'readout4')));
% Unticked, a run leaves the average.
rows{2, 1} = false;
list2 = findobj(fig, 'tag', 'runList');
set(list2, 'data', rows);
callback = get(list2, 'celleditcallback');
callback(list2, struct('Indices', [2 1], 'NewData', false));
pooled = korvane_average({list([1 3]).result});
r = app.result();
failures = expect(failures, isequaln(r.G, pooled.G) && r.elapsed == 2 && ...
  strcmp(control_text(fig, 'readout5'), 'average of 2 of 3 runs') && isequal([app.runs().use], [true false true]), ...
  'a run unticked leaves the average');
% The lag range: the plot spans it, the fit keeps to it; another column fitted.
set_control(fig, 'lagFrom', 'string', '1e-5');
set_control(fig, 'lagTo', 'string', '0.01');
set_control(fig, 'fitColumn', 'value', 2);
layout = getappdata(fig, 'korvane_plot');
texts = get(layout.board.texts, 'string');
failures = expect(failures, max(abs(get(layout.correlation.axes, 'xlim') - [1e-5 0.01])) < 1e-12 && ...
  max(abs(get(layout.residuals.axes, 'xlim') - [1e-5 0.01])) < 1e-12 && ...
  any(~cellfun(@isempty, regexp(texts, '^lags 1\.[0-9]*e-05 to (0\.01|0\.00[0-9]*) s$', 'once'))) && ...
  strcmp(get(layout.correlation.title, 'string'), '3D fit of ch2xch2') && ...
  strcmp(control_text(fig, 'readout1'), 'readout of ch2xch2'), ...
  sprintf('lags 1e-5 to 0.01 s: the plot spans them, the fit of ch2xch2 keeps to them (%s)', strjoin(texts(~cellfun(@isempty, texts))', ' / ')));
ylimits = get(layout.correlation.axes, 'ylim');
inside = r.tau >= 1e-5 & r.tau <= 0.01;
failures = expect(failures, ylimits(1) <= min(r.G(inside, 2)) && ylimits(2) >= max(r.G(inside, 2)) && ...
  diff(ylimits) < 2 * (max(max(r.G(inside, :) + r.Gsem(inside, :))) - min(min(r.G(inside, :) - r.Gsem(inside, :)))), ...
  'G''s axis is scaled to the values in the lag range');
set_control(fig, 'lagTo', 'string', '1e-6');
failures = expect(failures, is_red(fig, 'message') && strcmp(control_text(fig, 'lagTo'), '1e-6'), ...
  ['a lag range that ends before it begins is refused: ' control_text(fig, 'message')]);
close(fig);


function failures = check_sizes(failures, virtual)
% The window fits the screen, and resized from 1024 by 700 to 2560 by 1440
% every control stays within it and the panels are laid out anew.
app = korvane_live('Duration', 0.5, 'Fit', '3D', 'Settings', virtual);
fig = app.figure;
screen = get(0, 'screensize');
position = get(fig, 'position');
failures = expect(failures, position(1) >= 1 && position(2) >= 1 && position(1) + position(3) <= screen(3) + 1 && ...
  position(2) + position(4) <= screen(4) + 1, sprintf('the window (%s) fits the screen (%s)', ...
  mat2str(position), mat2str(screen)));
app.start();
for extent = {[1024 700], [2560 1440], [1366 768]}
  set(fig, 'position', [1 1 extent{1}]);
  drawnow;
  pause(0.2);
  layout = getappdata(fig, 'korvane_plot');
  controls = findobj(fig, 'type', 'uicontrol');
  boxes = cell2mat(get(controls, 'position'));
  inside = all(strcmp(get(controls, 'units'), 'normalized')) && all(boxes(:) >= 0) && ...
    all(boxes(:, 1) + boxes(:, 3) <= 1) && all(boxes(:, 2) + boxes(:, 4) <= 1);
  board = get(layout.board.texts, 'position');
  step = board{1}(2) - board{2}(2);
  boardAxes = get(layout.board.axes, 'position');
  pixels = step * boardAxes(4) * extent{1}(2);
  failures = expect(failures, inside && abs(pixels - 16) < 1 && numel(findobj(fig, 'tag', 'legend')) == 2 && ...
    ~isempty(strfind(control_text(fig, 'status'), 'stopped')), ...
    sprintf('at %d by %d every control is within the window, the fitted values'' lines 16 pixels apart (%.1f), the legends kept', ...
    extent{1}, pixels));
end
close(fig);


function red = is_red(fig, tag)
colour = get(findobj(fig, 'tag', tag), 'foregroundcolor');
red = colour(1) > 0.5 && colour(2) < 0.2;


function log_refresh(app, r)
% Counts what the window's lines hold after each refresh; runs the action
% set for the n-th refresh.
fig = app.figure;
points = 0;
axesFound = findobj(fig, 'type', 'axes', 'xscale', 'log');
for h = findobj(axesFound, 'type', 'line', 'marker', '.')'
  points = points + sum(isfinite(get(h, 'ydata')));
end
windows = 0;
histogramPoints = 0;
for h = findobj(fig, 'type', 'line', 'linestyle', '-')'
  if strcmp(get(get(h, 'parent'), 'xscale'), 'linear') && strcmp(get(get(h, 'parent'), 'yscale'), 'linear')
    windows = max(windows, sum(isfinite(get(h, 'ydata'))));
  end
end
for h = findobj(fig, 'type', 'line', 'marker', 'o')'
  histogramPoints = histogramPoints + sum(isfinite(get(h, 'ydata')));
end
log = getappdata(0, 'check_live_log');
setappdata(0, 'check_live_log', [log; points windows histogramPoints]);
actions = getappdata(0, 'check_live_action');   % rows of {refresh, action}
for k = 1:size(actions, 1)
  if size(log, 1) + 1 == actions{k, 1}
    actions{k, 2}();
  end
end


function click(fig, tag)
% A click of the mouse on the control, at its place on the virtual screen
% (the figure's position counts from the screen's lower left corner).
screen = get(0, 'screensize');
figurePosition = get(fig, 'position');
p = get(findobj(fig, 'tag', tag), 'position');
x = round(figurePosition(1) + (p(1) + p(3) / 2) * figurePosition(3));
y = round(screen(4) - figurePosition(2) - (p(2) + p(4) / 2) * figurePosition(4));
if system(sprintf('xdotool mousemove %d %d click 1', x, y)) ~= 0
  error('check:xdotool', 'xdotool did not click (scripts/setup.sh installs it)');
end


function press(fig, tag)
h = findobj(fig, 'tag', tag);
callback = get(h, 'callback');
callback(h, []);


function set_control(fig, tag, property, value)
h = findobj(fig, 'tag', tag);
set(h, property, value);
callback = get(h, 'callback');
callback(h, []);


function text = control_text(fig, tag)
text = get(findobj(fig, 'tag', tag), 'string');


function stopped = correlator_stopped(r)
% The module's own time stands still, at the last segment's.
[G, trace, histogram, lag, first] = korvane; %#ok<ASGLU>
pause(0.3);
[G, trace, histogram, lag, second] = korvane; %#ok<ASGLU>
stopped = first == second && abs(first - r.segments(end).elapsed) < 1e-9;


function panels = panel_count(fig)
% The figure's axes, less legends (axes too in Octave).
panels = 0;
found = findobj(fig, 'type', 'axes');
for k = 1:numel(found)
  panels = panels + ~strcmp(get(found(k), 'tag'), 'legend');
end
