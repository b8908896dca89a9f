function varargout = window(action, key, varargin)
%WINDOW  What korvane_live's window does once it is open, by action,
%   for the window (a kv.live.Window) that the root's application data
%   holds under key:
%     app = kv.live.window('app', key)      the app struct of korvane_live
%     kv.live.window('start', key, raise)   Start; raise: rethrow an error
%     kv.live.window('stop', key)           Stop, at the loop's next turn
%     kv.live.window('save', key, file)     korvane_export of the result
%     r = kv.live.window('result', key)     the result so far ([] for none)
%     list = kv.live.window('runs', key)    the runs of the latest start
%     kv.live.window('close', key)          the window's close request
%     kv.live.window('control', key, name)  a control was used
%     kv.live.window('resize', key)         the window changed its size
%     kv.live.window('blank', key)          the panels of the mode, no data
%     kv.live.window('finish', key, how)    the clean-up of a start
%   The callbacks and the app's functions call it by name: handles to a
%   file's own subfunctions do not survive a clear all in Octave. Each run
%   is a kv.measure.Session, run by its own segment loop as korvane_measure
%   runs it: the window refreshes between its readouts.
w = getappdata(0, key);
switch action
  case 'app'
    varargout{1} = app_of(w, key);
  case 'start'
    run(w, key, varargin{1});
  case 'stop'
    request_stop(w);
  case 'save'
    save_to(w, varargin{1});
  case 'result'
    varargout{1} = result_of(w);
  case 'runs'
    varargout{1} = runs_of(w);
  case 'close'
    on_close(w);
  case 'control'
    on_control(w, key, varargin{1});
  case 'resize'
    on_resize(w);
  case 'blank'
    draw(w, blank_result(w.opts));
  case 'finish'
    finish(w, varargin{1});
end


function app = app_of(w, key)
app = struct('figure', w.figure, 'start', @() kv.live.window('start', key, true), ...
  'stop', @() kv.live.window('stop', key), 'save', @(file) kv.live.window('save', key, file), ...
  'result', @() kv.live.window('result', key), 'runs', @() kv.live.window('runs', key));


function r = blank_result(opts)
% What the panels show before the first readout: the columns of the mode,
% no data.
columns = kv.result.column_labels(opts.mode, opts.kind);
r = struct('tau', [1e-8; 1], 'G', nan(2, numel(columns)), 'columns', {columns});


function draw(w, r)
if ~ishandle(w.figure)
  return;
end
panels = {'correlation', 'trace', 'histogram'};
f = [];
if ~strcmp(w.opts.fit, 'none')
  panels = {'correlation', 'residuals', 'trace', 'histogram'};
  f = w.fit;
end
if ~isempty(f) && isempty(kv.plot.fitted_column(r, f))
  f = [];
end
korvane_plot(r, f, 'Figure', w.figure, 'Area', [0.21 0.27 0.79 0.73], 'Panels', panels, ...
  'Column', 'all', 'TraceSpan', 30);
layout = getappdata(w.figure, 'korvane_plot');
if ~isequal(w.styled, layout.axes)
  style_panels(layout);
  fit_list_columns(w);
  w.styled = layout.axes;
end
show_lag_range(w, layout, r);
show_readout(w, r);
set(w.controls.status, 'string', status_text(w, r));
show_message(w);


function style_panels(layout)
% Fonts that read at a glance, and which line is which channel.
set(layout.axes, 'fontsize', 11);
if ~isempty(layout.board)
  set(layout.board.texts, 'fontsize', 10);
end
channels = {'channel 1', 'channel 2'};
if ~isempty(layout.trace)
  legend(layout.trace.axes, layout.trace.lines, channels, 'location', 'northwest');
end
if ~isempty(layout.histogram)
  legend(layout.histogram.axes, layout.histogram.measured, channels, 'location', 'northeast');
end


function fit_list_columns(w)
% The list's columns share its width (in pixels), the fit and the file
% the most.
list = w.controls.runList;
units = get(list, 'units');
set(list, 'units', 'pixels');
position = get(list, 'position');
set(list, 'units', units);
width = position(3) - 24;   % room for a scroll bar
shares = [0.05 0.05 0.05 0.14 0.09 0.08 0.3 0.24];
set(list, 'columnwidth', num2cell(max(30, floor(shares * width))));


function [first, last] = lags_shown(w, r)
% The lag range of the controls within the lags measured: the plot's and
% the fit's.
first = w.opts.lagRange(1);
last = w.opts.lagRange(2);
tau = double(r.tau(:));
measured = tau(any(isfinite(r.G), 2) & tau > 0);
if ~isempty(measured)
  last = min(last, measured(end));
  if last <= first
    last = measured(end);
    first = min(first, last / 2);
  end
elseif isinf(last)
  last = max(tau);
end


function show_lag_range(w, layout, r)
% G's panel spans the lag range of the controls, scaled to the values in it:
% the shortest lags of a measurement (below a microsecond) hold mostly noise.
c = layout.correlation;
if isempty(c)
  return;
end
[first, last] = lags_shown(w, r);
if ~(last > first)
  return;
end
set(c.axes, 'xlim', [first last]);
if ~isempty(layout.residuals)
  set(layout.residuals.axes, 'xlim', [first last]);
end
tau = double(r.tau(:));
inside = tau >= first & tau <= last;
values = [];
for h = [c.points c.outside c.model]
  x = get(h, 'xdata');
  y = get(h, 'ydata');
  kept = y(x >= first & x <= last & isfinite(y));
  values = [values; kept(:)]; %#ok<AGROW>
end
if isfield(r, 'Gsem') && ~isempty(r.Gsem)
  G = double(r.G(inside, :));
  sem = double(r.Gsem(inside, :));
  sem(~isfinite(sem)) = 0;
  values = [values; G(isfinite(G)) + sem(isfinite(G)); G(isfinite(G)) - sem(isfinite(G))];
end
values = values(isfinite(values));
if isempty(values)
  set(c.axes, 'ylimmode', 'auto');
  return;
end
spread = max(values) - min(values);
spread = max(spread, 1e-3 * max(abs(values)));
if spread > 0
  set(c.axes, 'ylim', [min(values) - 0.06 * spread, max(values) + 0.06 * spread]);
end


function show_readout(w, r)
column = kv.live.column_index(w.opts.fitColumn, kv.result.column_labels(w.opts.mode, w.opts.kind));
[first, last] = lags_shown(w, r);
lines = kv.live.readout(r, column, [first last]);
shown = '';
if numel(w.runs) > 1 && ~w.running
  shown = sprintf('average of %d of %d runs', sum([w.runs.use]), numel(w.runs));
elseif w.opts.runs > 1 && w.runNumber > 0
  shown = sprintf('run %d of %d', w.runNumber, w.opts.runs);
end
lines{end + 1} = shown;
for k = 1:numel(w.controls.readout)
  text = '';
  if k <= numel(lines)
    text = lines{k};
  end
  if ~strcmp(get(w.controls.readout(k), 'string'), text)   % most refreshes change few
    set(w.controls.readout(k), 'string', text);
  end
end


function show_message(w)
text = w.message;
kind = w.messageKind;
if isempty(text)
  kind = 'info';
end
if ~isempty(w.fitMessage)
  text = strtrim([text '   ' w.fitMessage]);
  if strcmp(kind, 'info')
    kind = 'warning';
  end
end
colours = struct('info', [0 0 0], 'warning', [0.6 0.3 0], 'error', [0.75 0 0]);
c = w.controls.message;
if ~strcmp(get(c, 'string'), text)   % most refreshes bring none
  set(c, 'string', text);
end
if ~isequal(get(c, 'foregroundcolor'), colours.(kind))
  set(c, 'foregroundcolor', colours.(kind));
end


function say(w, text, kind)
w.message = text;
w.messageKind = kind;


function text = status_text(w, r)
text = w.state;
if w.opts.runs > 1 && w.runNumber > 0 && w.running
  text = sprintf('%s run %d of %d', w.state, w.runNumber, w.opts.runs);
end
if ~isfield(r, 'elapsed')
  return;
end
rates = sprintf('%.1f', r.countRate(1) / 1000);
if ~isnan(r.countRate(2))
  rates = [rates sprintf(' / %.1f', r.countRate(2) / 1000)];
end
if strcmp(kv.device.start_text(w.opts.settings, 'clock'), 'virtual')
  pace = sprintf('virtual clock: %.1f s measured in %.1f s of wall time', r.elapsed, w.wallElapsed);
else
  pace = sprintf('%.2f s behind real time', max(0, w.wallElapsed - r.elapsed));
end
% No '|' here: a text control breaks its string into lines there.
text = sprintf('%s,   %.1f s,   %s kHz,   %s', text, r.elapsed, rates, pace);


function run(w, key, raise)
if isempty(w) || ~ishandle(w.figure)
  error('korvane:live:closed', 'korvane_live: this window is closed; open a new one with korvane_live(...).');
end
if w.running
  if raise
    error('korvane:live:running', 'korvane_live: the measurement is running already; stop it first.');
  end
  return;
end
if ~isempty(w.refused)
  % A box holds an entry it refused: the measurement would not be the one
  % the boxes show.
  name = w.refused{1};
  text = ['korvane_live: not started: ' w.refusals.(name)];
  say(w, text, 'error');
  w.state = 'not started';
  set(w.controls.status, 'string', w.state);
  show_message(w);
  if raise
    error('korvane:live:badEntry', '%s', text);
  end
  return;
end
previous = '';
if ~isempty(w.result) && ~w.saved
  % A new start replaces the result: one not saved is kept where the
  % layer keeps what it would otherwise lose.
  assignin('base', 'korvane_previous', w.result);
  previous = sprintf('the previous measurement (%.1f s, not saved) is in the variable korvane_previous', ...
    w.result.elapsed);
end
w.running = true;
w.saved = false;
w.stopAsked = false;
w.closeRequested = false;
w.session = [];
w.runs = w.runs([]);
w.runNumber = 0;
w.result = [];
w.fit = [];
w.fitAt = -Inf;
w.fitMessage = '';
say(w, previous, 'info');
w.state = 'starting';
w.wallElapsed = 0;
w.timing = zeros(0, 3);
show_runs(w);
lock_controls(w, true);
draw(w, blank_result(w.opts));
drawnow;
cleanup = onCleanup(@() kv.live.window('finish', key, 'interrupted')); %#ok<NASGU> runs on Ctrl-C too
failure = [];
try
  for number = 1:w.opts.runs
    w.runNumber = number;
    measure_run(w, key);
    end_run(w, 'stopped');
    if w.stopAsked || ~ishandle(w.figure)
      break;
    end
  end
catch failure
  say(w, failure.message, 'error');
end
how = 'stopped';
if ~isempty(failure)
  how = 'error';
end
finish(w, how);
if raise && ~isempty(failure)
  rethrow(failure);
end


function measure_run(w, key)
% One run of the options: with a duration, split into equal segments as
% korvane_measure splits it; without one, one run until Stop.
o = w.opts;
lastwarn('');
kv.device.claim('korvane_live', false);
count = 1;
duration = Inf;
parts = [];
if ~isempty(o.duration)
  duration = o.duration;
  count = o.segments;
  if isempty(count)
    count = kv.measure.default_segments(duration, o.settings);
  end
  parts = kv.measure.file_parts('korvane_live', o.settings, duration, count);
end
o.settings = run_seed(o.settings, (w.runNumber - 1) * count);
w.fit = [];
w.fitAt = -Inf;
w.wallElapsed = 0;
w.state = 'starting';
s = kv.measure.Session('korvane_live', o);
w.session = s;
s.plan(duration, count, parts);
s.interval = 0.2;   % s from one refresh to the next: 5 a second, 4 at least on a busy machine
s.paced = true;     % with a virtual clock too: the controls act during the pauses
wall = tic;
w.state = 'measuring';
s.measure_segments(@(segment, reading) refresh(w, key, segment, reading, wall));


function text = run_seed(text, offset)
% A run after the first goes on from the seeds of the segments before it:
% with a seed in the start text, each run is a sample of its own.
[seed, first, last] = kv.device.start_text(text, 'seed');
if offset > 0 && ~isempty(seed)
  text = [text(1:first - 1) sprintf('%d', str2double(seed) + offset) text(last + 1:end)];
end


function refresh(w, key, segment, reading, wall)
% After a readout: the result so far, the fit, the panels, OnRefresh.
% Stop and closing the window act during the pause that follows, or
% during drawnow here.
s = w.session;
if ~ishandle(w.figure)
  s.stopRequested = true;
  return;
end
pooling = tic;
r = s.result_with(segment, false);
w.result = r;
w.wallElapsed = toc(wall);
note_warning(w);
readout = reading + toc(pooling);
fitting = tic;
refit(w, r);
fitted = toc(fitting);
drawing = tic;
draw(w, r);
drawnow;
% The seconds of the latest refreshes: readout (the module read and the
% result made), fit, drawing (read by the refresh benchmark).
w.timing(end + 1, :) = [readout fitted toc(drawing)];
w.timing = w.timing(max(1, end - 199):end, :);
onRefresh = w.opts.onRefresh;
if ~isempty(onRefresh)
  onRefresh(app_of(w, key), r);
end
lastwarn('');


function refit(w, r)
% At most every 2 s: a fit takes longer than a refresh.
if strcmp(w.opts.fit, 'none') || w.wallElapsed - w.fitAt < 2 || isempty(r)
  return;
end
w.fitAt = w.wallElapsed;
[w.fit, w.fitMessage] = fit_of(w, r);


function [f, message] = fit_of(w, r)
% The fit of the options' model to the fit column of r over the lag range;
% [] for none. One run has no segments to take errors from: the box says
% the errors are the Jacobian's, so that warning is left out. The others
% are shown for the latest fit only, not printed every 2 s: evalc keeps
% them.
f = [];
message = '';
if strcmp(w.opts.fit, 'none') || isempty(r)
  return;
end
model = w.opts.fit;
column = kv.live.column_index(w.opts.fitColumn, r.columns);
[first, last] = lags_shown(w, r);
saved = warning('off', 'korvane:fit:fewSegments');
lastwarn('');
try
  evalc('f = korvane_fit(r, model, ''Column'', column, ''LagRange'', [first last]);');
  [text, id] = lastwarn();
  if ~isempty(id)
    message = ['fit: ' text];
  end
catch failure
  f = [];
  message = ['fit: ' failure.message];
end
warning(saved);


function note_warning(w)
[text, id] = lastwarn();
if ~isempty(text) && ~isempty(id)
  say(w, text, 'warning');
end


function end_run(w, how)
% Stops the correlator once, whichever way the run ended, and keeps what
% was measured (the segments complete, and the one running when it ended
% as korvane_measure keeps it) in the list of runs: ticked when the run
% lasted its duration, and then, of several runs, saved as the next
% numbered file.
s = w.session;
if isempty(s)
  return;
end
w.session = [];
r = [];
lastwarn('');
try
  current = s.halt();
  note_warning(w);
  if ~isempty(current) || ~isempty(s.segments)
    r = s.result_with(current, ~strcmp(how, 'stopped'));
  end
catch failure
  if isempty(w.message) || ~strcmp(w.messageKind, 'error')   % the error that ended it says more
    say(w, ['stopping: ' failure.message], 'error');
  end
end
s.release();
if isempty(r)
  return;
end
if ~strcmp(how, 'stopped')
  r.partial = true;
end
whole = ~r.partial && (isempty(w.opts.duration) || r.elapsed >= w.opts.duration * (1 - 1e-6));
entry = struct('result', r, 'fit', [], 'use', whole, 'file', '');
if ishandle(w.figure) && ~w.closeRequested
  [entry.fit, w.fitMessage] = fit_of(w, r);   % the fit of what was measured in the end
end
if whole && w.opts.runs > 1
  entry.file = numbered_file(w.opts.runFile);
  try
    korvane_export(r, entry.file);
    say(w, sprintf('run %d saved as %s', numel(w.runs) + 1, entry.file), 'info');
  catch failure
    say(w, sprintf('run %d not saved: %s', numel(w.runs) + 1, failure.message), 'error');
    entry.file = '';
  end
end
w.runs(end + 1) = entry;
w.result = r;
w.fit = entry.fit;
show_runs(w);


function file = numbered_file(pattern)
% The first of name_001.ext, name_002.ext, ... beside pattern (name.ext)
% of which no file exists yet (a CSV file is written as one a column,
% name_001_ch1xch1.csv, ...): a run never overwrites another file.
[folder, name, extension] = fileparts(pattern);
if isempty(extension)
  extension = '.csv';
end
number = 1;
while true
  file = fullfile(folder, sprintf('%s_%03d%s', name, number, extension));
  if ~exist(file, 'file') && isempty(dir(fullfile(folder, sprintf('%s_%03d_*%s', name, number, extension))))
    return;
  end
  number = number + 1;
end


function show_runs(w)
% The list of runs: a tick for those in the average, then each run's time,
% count rates, G(0) - 1, N (the fit's, else 1 / (G(0) - 1)), fit and file.
if ~ishandle(w.figure)
  return;
end
rows = cell(numel(w.runs), 8);
for k = 1:numel(w.runs)
  entry = w.runs(k);
  r = entry.result;
  column = kv.live.column_index(w.opts.fitColumn, r.columns);
  [first, last] = lags_shown(w, r);
  [~, numbers] = kv.live.readout(r, column, [first last]);
  rates = sprintf('%.1f', numbers.rates(1) / 1000);
  if ~isnan(numbers.rates(2))
    rates = [rates sprintf(' / %.1f', numbers.rates(2) / 1000)];
  end
  molecules = numbers.N;
  fitText = '';
  f = entry.fit;
  if ~isempty(f)
    if isfield(f.values, 'N')
      molecules = f.values.N;
    end
    if isfield(f.values, 'tauD')
      fitText = sprintf('tauD %.3g us', 1e6 * f.values.tauD);
    end
    fitText = strtrim(sprintf('%s chi2 %.2f', fitText, f.chi2red));
  end
  [~, name, extension] = fileparts(entry.file);
  if r.partial
    name = 'cut short';
    extension = '';
  end
  rows(k, :) = {logical(entry.use), k, round(10 * r.elapsed) / 10, rates, sprintf('%.4g', numbers.amplitude), ...
    sprintf('%.4g', molecules), fitText, [name extension]};
end
set(w.controls.runList, 'data', rows);


function average(w)
% The result of a start of several runs: those ticked, pooled as
% korvane_average pools them, and its fit.
used = w.runs([w.runs.use]);
w.fit = [];
w.fitMessage = '';
if isempty(used)
  w.result = [];
  say(w, 'no run is ticked: tick the runs to average', 'warning');
  return;
end
if numel(used) == 1
  w.result = used.result;
  w.fit = used.fit;
  return;
end
w.result = korvane_average({used.result});
[w.fit, w.fitMessage] = fit_of(w, w.result);


function finish(w, how)
% The end of a start, however it came (the runs done, Stop, closing the
% window, an error, Ctrl-C): the run measuring is stopped and kept, and of
% several runs the window shows their average.
if isempty(w) || ~w.running
  return;
end
w.running = false;
end_run(w, how);
if numel(w.runs) > 1
  try
    average(w);
  catch failure
    say(w, ['average: ' failure.message], 'error');
  end
end
w.saved = ~isempty(w.runs) && all(~cellfun(@isempty, {w.runs.file}));   % every run is in its file
files = {w.runs.file};
files = files(~cellfun(@isempty, files));
if numel(files) > 1 && ~strcmp(w.messageKind, 'error')
  [folder, first, extension] = fileparts(files{1});
  [~, last] = fileparts(files{end});
  say(w, sprintf('%d runs saved as %s%s to %s%s in %s', numel(files), first, extension, last, extension, folder), 'info');
end
switch how
  case 'stopped'
    w.state = 'stopped';
  case 'error'
    w.state = 'stopped by an error';
    if isempty(w.runs)
      w.state = 'not started';   % nothing was measured
    end
  otherwise
    w.state = 'interrupted';
end
if ishandle(w.figure)
  lock_controls(w, false);
  if ~isempty(w.result)
    draw(w, w.result);
  else
    draw(w, blank_result(w.opts));
    set(w.controls.status, 'string', w.state);
  end
  if w.closeRequested
    delete(w.figure);
  end
end


function lock_controls(w, running)
c = w.controls;
locked = [c.start c.mode c.kind c.binTime c.duration c.segments c.runs c.runFile c.settings];
if running
  set(locked, 'enable', 'off');
  set(c.stop, 'enable', 'on');
else
  set(locked, 'enable', 'on');
  set(c.stop, 'enable', 'off');
end


function request_stop(w)
if ~isempty(w) && w.running
  w.stopAsked = true;
  if ~isempty(w.session)
    w.session.stopRequested = true;
  end
end


function r = result_of(w)
r = [];
if ~isempty(w)
  r = w.result;
end


function list = runs_of(w)
list = struct('result', {}, 'fit', {}, 'use', {}, 'file', {});
if ~isempty(w)
  list = w.runs;
end


function text = save_to(w, file)
% Writes the result shown and says what the file holds.
if isempty(w) || isempty(w.result)
  error('korvane:live:nothingMeasured', 'korvane_live: nothing is measured yet; press Start (app.start()) first.');
end
korvane_export(w.result, file);
w.saved = true;
if w.running
  text = sprintf(['saved %s: the %.1f s measured when it was written; the measurement runs on ' ...
    '(save again when it ends to keep all of it)'], file, w.result.elapsed);
elseif numel(w.runs) > 1
  text = sprintf('saved %s: the average of %d of %d runs (%.1f s)', file, sum([w.runs.use]), numel(w.runs), ...
    w.result.elapsed);
else
  text = sprintf('saved %s (%.1f s)', file, w.result.elapsed);
end


function on_close(w)
if ~isempty(w) && w.running && ~w.closeRequested
  % The loop stops the correlator and closes the window at its next turn.
  w.closeRequested = true;
  request_stop(w);
  return;
end
if ~isempty(w)
  finish(w, 'stopped');   % a second close while running ends it at once
  if ishandle(w.figure)
    delete(w.figure);
  end
else
  delete(gcbf);
end


function on_resize(w)
% The panels are laid out anew for the new size: the fitted values' lines
% are placed in pixels.
if isempty(w) || ~ishandle(w.figure)
  return;
end
layout = getappdata(w.figure, 'korvane_plot');
if isempty(layout)
  return;
end
size_fonts(w);
delete(layout.axes(ishandle(layout.axes)));
delete(findobj(w.figure, 'type', 'axes'));   % their legends
rmappdata(w.figure, 'korvane_plot');
w.styled = [];
if ~w.running   % a measurement draws at its next refresh
  if isempty(w.result)
    draw(w, blank_result(w.opts));
  else
    draw(w, w.result);
  end
end


function size_fonts(w)
% 11 points from 1200 pixels across, 10 below: the labels of a small
% window fit beside their boxes.
fig = w.figure;
units = get(fig, 'units');
set(fig, 'units', 'pixels');
position = get(fig, 'position');
set(fig, 'units', units);
points = 10 + (position(3) >= 1200);
controls = findobj(fig, 'type', 'uicontrol');
set(controls, 'fontsize', points);
set(findobj(controls, 'style', 'pushbutton'), 'fontsize', points + 1);
set(w.controls.runList, 'fontsize', points - 1);


function on_control(w, key, name)
if isempty(w)
  return;
end
c = w.controls;
if ~any(strcmp(name, {'start', 'stop', 'save', 'runList'}))
  say(w, '', 'info');
end
boxes = struct('binTime', 'bin time', 'duration', 'duration', 'segments', 'segments', 'runs', 'runs', ...
  'runFile', 'run files', 'settings', 'start text', 'lagFrom', 'lags from', 'lagTo', 'lags to');
try
  switch name
    case 'start'
      run(w, key, false);
      return;
    case 'stop'
      request_stop(w);
      return;
    case 'save'
      save_dialog(w);
      return;
    case 'runList'
      on_ticks(w);
      return;
    case 'mode'
      choices = get(c.mode, 'string');
      w.opts.mode = choices{get(c.mode, 'value')};
    case 'kind'
      choices = get(c.kind, 'string');
      w.opts.kind = choices{get(c.kind, 'value')};
    case 'binTime'
      microseconds = str2double(get(c.binTime, 'string'));
      device = kv.device.facts();
      range = device.binTicks * device.tick * 1e6;
      if ~(microseconds >= range(1) && microseconds <= range(2))   % NaN for anything but a number
        hint = '';
        if microseconds > 0 && microseconds < range(1)
          hint = sprintf('; %g looks like seconds: in microseconds that is %g', microseconds, microseconds * 1e6);
        end
        error('korvane:badBinTime', ...
          'korvane_live: the bin time box takes microseconds from %.7g to %.7g, for example 2%s.', ...
          range(1), range(2), hint);
      end
      checked = kv.measure.options('korvane_live', {'BinTime', microseconds * 1e-6}, {'BinTime'});
      w.opts.binTime = checked.binTime;
    case 'duration'
      text = strtrim(get(c.duration, 'string'));
      if isempty(text)
        if w.opts.runs > 1
          error('korvane:live:runsWithoutDuration', ...
            'korvane_live: %d runs need a duration; type seconds in the duration box, or 1 in the runs box.', w.opts.runs);
        end
        w.opts.duration = [];
      else
        w.opts.duration = kv.live.duration(str2double(text));
      end
    case 'segments'
      text = strtrim(get(c.segments, 'string'));
      segments = [];
      if ~isempty(text)
        checked = kv.measure.options('korvane_live', {'Segments', str2double(text)}, {'Segments'});
        segments = checked.segments;
      end
      w.opts.segments = segments;
    case 'runs'
      count = kv.live.runs(str2double(strtrim(get(c.runs, 'string'))));
      if count > 1 && isempty(w.opts.duration)
        error('korvane:live:runsWithoutDuration', ...
          'korvane_live: runs repeat a measurement of the duration; type seconds in the duration box first.');
      end
      w.opts.runs = count;
    case 'runFile'
      checked = kv.live.options({'RunFile', get(c.runFile, 'string')});
      w.opts.runFile = checked.runFile;
    case 'settings'
      checked = kv.measure.options('korvane_live', {'Settings', strtrim(get(c.settings, 'string'))}, {'Settings'});
      w.opts.settings = checked.settings;
    case 'fit'
      choices = get(c.fit, 'string');
      w.opts.fit = choices{get(c.fit, 'value')};
    case 'fitColumn'
      w.opts.fitColumn = get(c.fitColumn, 'value');
    case {'lagFrom', 'lagTo'}
      first = str2double(strtrim(get(c.lagFrom, 'string')));
      last = Inf;
      if ~isempty(strtrim(get(c.lagTo, 'string')))
        last = str2double(strtrim(get(c.lagTo, 'string')));
      end
      w.opts.lagRange = kv.live.lag_range([first last]);
      w.refused = setdiff(w.refused, {'lagFrom', 'lagTo'});
  end
  w.refused = setdiff(w.refused, {name});
catch failure
  say(w, failure.message, 'error');
  if isfield(boxes, name)
    % The box keeps what was typed, marked, and Start refuses until it is
    % corrected: reverting it would run a measurement it does not show.
    w.refused = union(w.refused, {name});
    w.refusals.(name) = sprintf('the %s box holds ''%s'': %s', boxes.(name), strtrim(get(c.(name), 'string')), ...
      regexprep(failure.message, '^korvane_live: ', ''));
  end
end
kv.live.show_options(c, w.opts, w.refused);
show_message(w);
if any(strcmp(name, {'fit', 'fitColumn', 'lagFrom', 'lagTo'}))
  w.fit = [];
  w.fitAt = -Inf;
  if ~w.running && ~isempty(w.result)
    [w.fit, w.fitMessage] = fit_of(w, w.result);
  end
end
if ~w.running && any(strcmp(name, {'mode', 'kind', 'fit', 'fitColumn', 'lagFrom', 'lagTo'}))
  if isempty(w.result) || any(strcmp(name, {'mode', 'kind'}))
    draw(w, blank_result(w.opts));
  else
    draw(w, w.result);
  end
end


function on_ticks(w)
% A run ticked or unticked: the average of those ticked, once the runs are
% done.
data = get(w.controls.runList, 'data');
for k = 1:min(numel(w.runs), size(data, 1))
  w.runs(k).use = logical(data{k, 1});
end
if w.running || numel(w.runs) < 2
  return;
end
say(w, '', 'info');
try
  average(w);
catch failure
  say(w, ['average: ' failure.message], 'error');
end
if isempty(w.result)
  draw(w, blank_result(w.opts));
else
  draw(w, w.result);
end


function save_dialog(w)
% A test replaces the dialog through the figure's application data.
dialog = getappdata(w.figure, 'saveDialog');
if isempty(dialog)
  dialog = @uiputfile;
end
formats = {'*.csv', 'PyCorrFit CSV (*.csv)'; '*.asc', 'ALV (*.asc)'; '*.fcs', 'Zeiss ConfoCor3 (*.fcs)'; ...
  '*.mat', 'MATLAB (*.mat)'};
[name, folder, index] = dialog(formats, 'Save the measurement', 'korvane.csv');
if isequal(name, 0)
  return;
end
[~, ~, extension] = fileparts(name);
if isempty(extension) && index >= 1 && index <= size(formats, 1)
  name = [name formats{index, 1}(2:end)];
end
file = fullfile(folder, name);
try
  say(w, save_to(w, file), 'info');
catch failure
  say(w, failure.message, 'error');
end
show_message(w);
