function varargout = window(action, key, varargin)
%WINDOW  What korvane_live's window does once it is open, by action,
%   for the window whose state is the root's application data key:
%     app = kv.live.window('app', key)      the app struct of korvane_live
%     kv.live.window('start', key, raise)   Start; raise: rethrow an error
%     kv.live.window('stop', key)           Stop, at the loop's next turn
%     kv.live.window('save', key, file)     korvane_export of the result
%     r = kv.live.window('result', key)     the result so far ([] for none)
%     kv.live.window('close', key)          the window's close request
%     kv.live.window('control', key, name)  a control was used
%     kv.live.window('blank', key)          the panels of the mode, no data
%   The callbacks and the app's functions call it by name: handles to a
%   file's own subfunctions do not survive a clear all in Octave.
switch action
  case 'app'
    varargout{1} = app_of(key);
  case 'start'
    run(key, varargin{1});
  case 'stop'
    request_stop(key);
  case 'save'
    save_to(key, varargin{1});
  case 'result'
    varargout{1} = result_of(key);
  case 'close'
    on_close(key);
  case 'control'
    on_control(key, varargin{1});
  case 'blank'
    st = getappdata(0, key);
    draw(st, blank_result(st.opts));
end


function app = app_of(key)
st = getappdata(0, key);
app = struct('figure', st.figure, 'start', @() kv.live.window('start', key, true), ...
  'stop', @() kv.live.window('stop', key), 'save', @(file) kv.live.window('save', key, file), ...
  'result', @() kv.live.window('result', key));


function r = blank_result(opts)
% What the panels show before the first readout: the columns of the mode,
% no data.
columns = kv.result.column_labels(opts.mode, opts.kind);
r = struct('tau', [1e-8; 1], 'G', nan(2, numel(columns)), 'columns', {columns});


function draw(st, r)
if ~ishandle(st.figure)
  return;
end
panels = {'correlation', 'trace', 'histogram'};
f = [];
if ~strcmp(st.opts.fit, 'none')
  panels = {'correlation', 'residuals', 'trace', 'histogram'};
  f = st.fit;
end
if ~isempty(f) && isempty(kv.plot.fitted_column(r, f))
  f = [];
end
korvane_plot(r, f, 'Figure', st.figure, 'Area', [0.2 0.1 0.8 0.9], 'Panels', panels, ...
  'Column', 'all', 'TraceSpan', 30);
set(st.controls.status, 'string', status_text(st, r));
message = message_text(st);
if ~strcmp(get(st.controls.message, 'string'), message)   % most refreshes bring none
  set(st.controls.message, 'string', message);
end


function text = message_text(st)
text = st.message;
if isfield(st, 'fitMessage') && ~isempty(st.fitMessage)
  text = strtrim([text '   ' st.fitMessage]);
end


function text = status_text(st, r)
text = st.state;
if ~isfield(r, 'elapsed')
  return;
end
rates = sprintf('%.1f', r.countRate(1) / 1000);
if ~isnan(r.countRate(2))
  rates = [rates sprintf(' / %.1f', r.countRate(2) / 1000)];
end
if strcmp(kv.device.start_text(st.opts.settings, 'clock'), 'virtual')
  pace = sprintf('virtual clock: %.1f s measured in %.1f s of wall time', r.elapsed, st.wallElapsed);
else
  pace = sprintf('%.2f s behind real time', max(0, st.wallElapsed - r.elapsed));
end
% No '|' here: a text control breaks its string into lines there.
text = sprintf('%s,   %.1f s,   %s kHz,   %s', st.state, r.elapsed, rates, pace);


function run(key, raise)
st = getappdata(0, key);
if isempty(st) || ~ishandle(st.figure)
  error('korvane:live:closed', 'korvane_live: this window is closed; open a new one with korvane_live(...).');
end
if st.running
  if raise
    error('korvane:live:running', 'korvane_live: the measurement is running already; stop it first.');
  end
  return;
end
previous = '';
if ~isempty(st.result) && ~st.saved
  % A new start replaces the result: one not saved is kept where the
  % layer keeps what it would otherwise lose.
  assignin('base', 'korvane_previous', st.result);
  previous = sprintf('the previous measurement (%.1f s, not saved) is in the variable korvane_previous', ...
    st.result.elapsed);
end
st.running = true;
st.saved = false;
st.measuring = false;
st.stopRequested = false;
st.closeRequested = false;
st.result = [];
st.fit = [];
st.fitAt = -Inf;
st.fitMessage = '';
st.message = previous;
st.state = 'starting';
st.wallElapsed = 0;
st.timing = zeros(0, 3);
st.runs = {};
[st.segments, st.span] = segment_plan(st.opts);
lock_controls(st, true);
setappdata(0, key, st);
draw(st, blank_result(st.opts));
drawnow;
cleanup = onCleanup(@() finish(key, 'interrupted')); %#ok<NASGU> runs on Ctrl-C too
failure = [];
interval = 0.2;   % s from one refresh to the next: 5 a second, 4 at least on a busy machine
try
  o = st.opts;
  lastwarn('');
  start_run(o, 1);
  wall = tic;
  st = getappdata(0, key);
  st.measuring = true;
  st.state = 'measuring';
  setappdata(0, key, st);
  % On the wall clock the last wait of a segment ends when its time is up
  % and the correlator is stopped at once, as korvane_measure stops it; a
  % virtual clock advances with each readout.
  virtualClock = strcmp(kv.device.start_text(o.settings, 'clock'), 'virtual');
  segmentDone = false;
  while true
    began = tic;
    st = getappdata(0, key);
    if st.stopRequested || ~ishandle(st.figure)
      break;
    end
    if segmentDone
      if numel(st.runs) + 1 >= st.segments
        break;
      end
      st = next_segment(key, st, o);
      segmentDone = false;
    end
    lastwarn('');
    current = korvane_read();
    readAt = tic;
    r = kv.live.combine(st.runs, current, o.settings);
    st.result = r;
    st.wallElapsed = toc(wall);
    st = note_warning(st);
    setappdata(0, key, st);   % kept before drawing: a failure below loses nothing
    readout = toc(began);
    fitting = tic;
    st = refit(st, r);
    fitted = toc(fitting);
    setappdata(0, key, st);
    drawing = tic;
    draw(st, r);
    drawnow;
    % The buttons may have acted during drawnow: only the timing is added
    % to the state as they left it. The seconds of the latest refreshes:
    % readout, fit, drawing (read by the refresh benchmark).
    st = getappdata(0, key);
    st.timing(end + 1, :) = [readout fitted toc(drawing)];
    st.timing = st.timing(max(1, end - 199):end, :);
    setappdata(0, key, st);
    if ~isempty(o.onRefresh)
      o.onRefresh(app_of(key), r);
    end
    % Stop and closing the window act during the pause.
    left = st.span - current.elapsed;
    if ~virtualClock
      left = left - toc(readAt);   % the device measured on while this refresh drew
    end
    wait = interval - toc(began);
    if left <= 0
      segmentDone = true;
    elseif ~virtualClock && left <= max(wait, 0.01) + toc(began)
      % The next readout would come after the end (this refresh's time
      % taken as the next one's): wait for the end instead.
      pause(left);
      segmentDone = true;
    else
      pause(max(0.01, wait));
    end
  end
catch failure
  st = getappdata(0, key);
  st.message = failure.message;
  setappdata(0, key, st);
end
how = 'stopped';
if ~isempty(failure)
  how = 'error';
end
finish(key, how);
if raise && ~isempty(failure)
  rethrow(failure);
end


function st = next_segment(key, st, o)
% Stops the complete segment and starts the next: a new start of the
% correlator with its own seed.
lastwarn('');
done = korvane_stop();
st.measuring = false;
st.runs{end + 1} = done;
st.result = kv.live.combine(st.runs, [], o.settings);
st = note_warning(st);
setappdata(0, key, st);
start_run(o, numel(st.runs) + 1);
st.measuring = true;
setappdata(0, key, st);


function [segments, span] = segment_plan(opts)
% With a duration, it is split into equal segments as korvane_measure
% splits it; without one the measurement is one run until Stop.
segments = 1;
span = Inf;
if ~isempty(opts.duration)
  segments = opts.segments;
  if isempty(segments)
    segments = kv.measure.default_segments(opts.duration, opts.settings);
  end
  span = opts.duration / segments;
end


function start_run(o, number)
korvane_start('Mode', o.mode, 'Kind', o.kind, 'BinTime', o.binTime, 'Settings', kv.measure.seed(o.settings, number), ...
  'Progress', o.progress);


function st = refit(st, r)
% At most every 2 s: a fit takes longer than a refresh.
if strcmp(st.opts.fit, 'none') || st.wallElapsed - st.fitAt < 2
  return;
end
st.fitAt = st.wallElapsed;
model = st.opts.fit;
% One run has no segments to take errors from: the box says the errors are
% the Jacobian's, so that warning is left out. The others are shown for
% the latest fit only, not printed every 2 s: evalc keeps them.
saved = warning('off', 'korvane:fit:fewSegments');
lastwarn('');
st.fitMessage = '';
f = [];   % made by the evalc below
try
  evalc('f = korvane_fit(r, model, ''Column'', 1);');
  st.fit = f;
  [text, id] = lastwarn();
  if ~isempty(id)
    st.fitMessage = ['fit: ' text];
  end
catch failure
  st.fitMessage = ['fit: ' failure.message];
end
warning(saved);


function st = note_warning(st)
[text, id] = lastwarn();
if ~isempty(text) && ~isempty(id)
  st.message = text;
end


function finish(key, how)
% Stops the correlator once, whichever way the measurement ended, and keeps
% what was measured.
st = getappdata(0, key);
if isempty(st) || ~st.running
  return;
end
st.running = false;
setappdata(0, key, st);
if st.measuring
  lastwarn('');
  try
    r = korvane_stop();
    st = note_warning(st);
    if ~isempty(r) && r.elapsed >= st.span
      st.runs{end + 1} = r;   % a complete segment
      st.result = kv.live.combine(st.runs, [], st.opts.settings);
    elseif ~isempty(r)
      st.result = kv.live.combine(st.runs, r, st.opts.settings);
    end
  catch failure
    if isempty(st.message)   % the error that ended it says more
      st.message = ['stopping: ' failure.message];
    end
  end
  st.measuring = false;
end
if ~isempty(st.result) && ~strcmp(how, 'stopped')
  st.result.partial = true;
end
if ~isempty(st.result) && ishandle(st.figure) && ~st.closeRequested
  st.fitAt = -Inf;   % the fit of what was measured in the end
  st = refit(st, st.result);
end
switch how
  case 'stopped'
    st.state = 'stopped';
  case 'error'
    st.state = 'stopped by an error';
  otherwise
    st.state = 'interrupted';
end
setappdata(0, key, st);
if ishandle(st.figure)
  lock_controls(st, false);
  if ~isempty(st.result)
    draw(st, st.result);
  else
    set(st.controls.status, 'string', st.state);
    set(st.controls.message, 'string', message_text(st));
  end
  if st.closeRequested
    delete(st.figure);
  end
end


function lock_controls(st, running)
c = st.controls;
locked = [c.start c.mode c.kind c.binTime c.duration c.segments c.settings];
if running
  set(locked, 'enable', 'off');
  set(c.stop, 'enable', 'on');
else
  set(locked, 'enable', 'on');
  set(c.stop, 'enable', 'off');
end


function request_stop(key)
st = getappdata(0, key);
if ~isempty(st) && st.running
  st.stopRequested = true;
  setappdata(0, key, st);
end


function r = result_of(key)
st = getappdata(0, key);
r = [];
if ~isempty(st)
  r = st.result;
end


function save_to(key, file)
st = getappdata(0, key);
if isempty(st) || isempty(st.result)
  error('korvane:live:nothingMeasured', 'korvane_live: nothing is measured yet; press Start (app.start()) first.');
end
korvane_export(st.result, file);
st = getappdata(0, key);
st.saved = true;
setappdata(0, key, st);


function on_close(key)
st = getappdata(0, key);
if ~isempty(st) && st.running && ~st.closeRequested
  % The loop stops the correlator and closes the window at its next turn.
  st.closeRequested = true;
  st.stopRequested = true;
  setappdata(0, key, st);
  return;
end
if ~isempty(st)
  finish(key, 'stopped');   % a second close while running ends it at once
  st = getappdata(0, key);
  if ishandle(st.figure)
    delete(st.figure);
  end
else
  delete(gcbf);
end


function on_control(key, name)
st = getappdata(0, key);
if isempty(st)
  return;
end
c = st.controls;
st.message = '';
try
  switch name
    case 'start'
      run(key, false);
      return;
    case 'stop'
      request_stop(key);
      return;
    case 'save'
      save_dialog(key);
      return;
    case 'mode'
      choices = get(c.mode, 'string');
      st.opts.mode = choices{get(c.mode, 'value')};
    case 'kind'
      choices = get(c.kind, 'string');
      st.opts.kind = choices{get(c.kind, 'value')};
    case 'binTime'
      microseconds = str2double(get(c.binTime, 'string'));
      device = kv.device.facts();
      range = device.binTicks * device.tick * 1e6;
      if ~(microseconds >= range(1) && microseconds <= range(2))   % NaN for anything but a number
        error('korvane:badBinTime', ...
          'korvane_live: the bin time box takes microseconds from %.7g to %.7g, for example 2.', range(1), range(2));
      end
      checked = kv.measure.options('korvane_live', {'BinTime', microseconds * 1e-6}, {'BinTime'});
      st.opts.binTime = checked.binTime;
    case 'duration'
      text = strtrim(get(c.duration, 'string'));
      if isempty(text)
        st.opts.duration = [];
      else
        st.opts.duration = kv.live.duration(str2double(text));
      end
    case 'segments'
      text = strtrim(get(c.segments, 'string'));
      st.opts.segments = [];
      if ~isempty(text)
        checked = kv.measure.options('korvane_live', {'Segments', str2double(text)}, {'Segments'});
        st.opts.segments = checked.segments;
      end
    case 'settings'
      checked = kv.measure.options('korvane_live', {'Settings', strtrim(get(c.settings, 'string'))}, {'Settings'});
      st.opts.settings = checked.settings;
    case 'fit'
      choices = get(c.fit, 'string');
      st.opts.fit = choices{get(c.fit, 'value')};
      st.fit = [];
      st.fitAt = -Inf;
  end
catch failure
  st.message = failure.message;
end
kv.live.show_options(c, st.opts);   % shows the values kept (a refused entry reverts)
setappdata(0, key, st);
set(c.message, 'string', message_text(st));
if ~st.running && any(strcmp(name, {'mode', 'kind', 'fit'}))
  if isempty(st.result) || ~strcmp(name, 'fit')
    draw(st, blank_result(st.opts));
  else
    draw(st, st.result);
  end
end


function save_dialog(key)
st = getappdata(0, key);
% A test replaces the dialog through the figure's application data.
dialog = getappdata(st.figure, 'saveDialog');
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
  save_to(key, file);
  st = getappdata(0, key);
  st.message = ['saved ' file];
catch failure
  st = getappdata(0, key);
  st.message = failure.message;
end
setappdata(0, key, st);
set(st.controls.message, 'string', message_text(st));
