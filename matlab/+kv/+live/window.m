function varargout = window(action, key, varargin)
%WINDOW  What korvane_live's window does once it is open, by action,
%   for the window (a kv.live.Window) that the root's application data
%   holds under key:
%     app = kv.live.window('app', key)      the app struct of korvane_live
%     kv.live.window('start', key, raise)   Start; raise: rethrow an error
%     kv.live.window('stop', key)           Stop, at the loop's next turn
%     kv.live.window('save', key, file)     korvane_export of the result
%     r = kv.live.window('result', key)     the result so far ([] for none)
%     kv.live.window('close', key)          the window's close request
%     kv.live.window('control', key, name)  a control was used
%     kv.live.window('blank', key)          the panels of the mode, no data
%     kv.live.window('finish', key, how)    the clean-up of a start
%   The callbacks and the app's functions call it by name: handles to a
%   file's own subfunctions do not survive a clear all in Octave. The
%   measurement is a kv.measure.Session, run by its own segment loop as
%   korvane_measure runs it: the window refreshes between its readouts.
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
  case 'close'
    on_close(w);
  case 'control'
    on_control(w, key, varargin{1});
  case 'blank'
    draw(w, blank_result(w.opts));
  case 'finish'
    finish(w, varargin{1});
end


function app = app_of(w, key)
app = struct('figure', w.figure, 'start', @() kv.live.window('start', key, true), ...
  'stop', @() kv.live.window('stop', key), 'save', @(file) kv.live.window('save', key, file), ...
  'result', @() kv.live.window('result', key));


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
korvane_plot(r, f, 'Figure', w.figure, 'Area', [0.2 0.1 0.8 0.9], 'Panels', panels, ...
  'Column', 'all', 'TraceSpan', 30);
set(w.controls.status, 'string', status_text(w, r));
message = message_text(w);
if ~strcmp(get(w.controls.message, 'string'), message)   % most refreshes bring none
  set(w.controls.message, 'string', message);
end


function text = message_text(w)
text = w.message;
if ~isempty(w.fitMessage)
  text = strtrim([text '   ' w.fitMessage]);
end


function text = status_text(w, r)
text = w.state;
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
text = sprintf('%s,   %.1f s,   %s kHz,   %s', w.state, r.elapsed, rates, pace);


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
w.closeRequested = false;
w.session = [];
w.result = [];
w.fit = [];
w.fitAt = -Inf;
w.fitMessage = '';
w.message = previous;
w.state = 'starting';
w.wallElapsed = 0;
w.timing = zeros(0, 3);
lock_controls(w, true);
draw(w, blank_result(w.opts));
drawnow;
cleanup = onCleanup(@() kv.live.window('finish', key, 'interrupted')); %#ok<NASGU> runs on Ctrl-C too
failure = [];
try
  o = w.opts;
  lastwarn('');
  kv.device.claim('korvane_live', false);
  % With a duration, it is split into equal segments as korvane_measure
  % splits it; without one the measurement is one run until Stop.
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
  s = kv.measure.Session('korvane_live', o);
  w.session = s;
  s.plan(duration, count, parts);
  s.interval = 0.2;   % s from one refresh to the next: 5 a second, 4 at least on a busy machine
  s.paced = true;     % with a virtual clock too: the controls act during the pauses
  wall = tic;
  w.state = 'measuring';
  s.measure_segments(@(segment, reading) refresh(w, key, segment, reading, wall));
catch failure
  w.message = failure.message;
end
how = 'stopped';
if ~isempty(failure)
  how = 'error';
end
finish(w, how);
if raise && ~isempty(failure)
  rethrow(failure);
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
if strcmp(w.opts.fit, 'none') || w.wallElapsed - w.fitAt < 2
  return;
end
w.fitAt = w.wallElapsed;
model = w.opts.fit;
% One run has no segments to take errors from: the box says the errors are
% the Jacobian's, so that warning is left out. The others are shown for
% the latest fit only, not printed every 2 s: evalc keeps them.
saved = warning('off', 'korvane:fit:fewSegments');
lastwarn('');
w.fitMessage = '';
f = [];   % made by the evalc below
try
  evalc('f = korvane_fit(r, model, ''Column'', 1);');
  w.fit = f;
  [text, id] = lastwarn();
  if ~isempty(id)
    w.fitMessage = ['fit: ' text];
  end
catch failure
  w.fitMessage = ['fit: ' failure.message];
end
warning(saved);


function note_warning(w)
[text, id] = lastwarn();
if ~isempty(text) && ~isempty(id)
  w.message = text;
end


function finish(w, how)
% Stops the correlator once, whichever way the measurement ended, and keeps
% what was measured: the segments complete, and the one running when it
% ended as korvane_measure keeps it.
if isempty(w) || ~w.running
  return;
end
w.running = false;
s = w.session;
if ~isempty(s)
  lastwarn('');
  try
    current = s.halt();
    note_warning(w);
    if ~isempty(current) || ~isempty(s.segments)
      w.result = s.result_with(current, ~strcmp(how, 'stopped'));
    end
  catch failure
    if isempty(w.message)   % the error that ended it says more
      w.message = ['stopping: ' failure.message];
    end
  end
  s.release();
end
if ~isempty(w.result) && ~strcmp(how, 'stopped')
  w.result.partial = true;
end
if ~isempty(w.result) && ishandle(w.figure) && ~w.closeRequested
  w.fitAt = -Inf;   % the fit of what was measured in the end
  refit(w, w.result);
end
switch how
  case 'stopped'
    w.state = 'stopped';
  case 'error'
    w.state = 'stopped by an error';
  otherwise
    w.state = 'interrupted';
end
if ishandle(w.figure)
  lock_controls(w, false);
  if ~isempty(w.result)
    draw(w, w.result);
  else
    set(w.controls.status, 'string', w.state);
    set(w.controls.message, 'string', message_text(w));
  end
  if w.closeRequested
    delete(w.figure);
  end
end


function lock_controls(w, running)
c = w.controls;
locked = [c.start c.mode c.kind c.binTime c.duration c.segments c.settings];
if running
  set(locked, 'enable', 'off');
  set(c.stop, 'enable', 'on');
else
  set(locked, 'enable', 'on');
  set(c.stop, 'enable', 'off');
end


function request_stop(w)
if ~isempty(w) && w.running && ~isempty(w.session)
  w.session.stopRequested = true;
end


function r = result_of(w)
r = [];
if ~isempty(w)
  r = w.result;
end


function save_to(w, file)
if isempty(w) || isempty(w.result)
  error('korvane:live:nothingMeasured', 'korvane_live: nothing is measured yet; press Start (app.start()) first.');
end
korvane_export(w.result, file);
w.saved = true;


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


function on_control(w, key, name)
if isempty(w)
  return;
end
c = w.controls;
if ~any(strcmp(name, {'start', 'stop', 'save'}))
  w.message = '';
end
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
        error('korvane:badBinTime', ...
          'korvane_live: the bin time box takes microseconds from %.7g to %.7g, for example 2.', range(1), range(2));
      end
      checked = kv.measure.options('korvane_live', {'BinTime', microseconds * 1e-6}, {'BinTime'});
      w.opts.binTime = checked.binTime;
    case 'duration'
      text = strtrim(get(c.duration, 'string'));
      if isempty(text)
        w.opts.duration = [];
      else
        w.opts.duration = kv.live.duration(str2double(text));
      end
    case 'segments'
      text = strtrim(get(c.segments, 'string'));
      w.opts.segments = [];
      if ~isempty(text)
        checked = kv.measure.options('korvane_live', {'Segments', str2double(text)}, {'Segments'});
        w.opts.segments = checked.segments;
      end
    case 'settings'
      checked = kv.measure.options('korvane_live', {'Settings', strtrim(get(c.settings, 'string'))}, {'Settings'});
      w.opts.settings = checked.settings;
    case 'fit'
      choices = get(c.fit, 'string');
      w.opts.fit = choices{get(c.fit, 'value')};
      w.fit = [];
      w.fitAt = -Inf;
  end
catch failure
  w.message = failure.message;
end
kv.live.show_options(c, w.opts);   % shows the values kept (a refused entry reverts)
set(c.message, 'string', message_text(w));
if ~w.running && any(strcmp(name, {'mode', 'kind', 'fit'}))
  if isempty(w.result) || ~strcmp(name, 'fit')
    draw(w, blank_result(w.opts));
  else
    draw(w, w.result);
  end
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
  save_to(w, file);
  w.message = ['saved ' file];
catch failure
  w.message = failure.message;
end
set(w.controls.message, 'string', message_text(w));
