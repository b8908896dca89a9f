function app = korvane_live(varargin)
%KORVANE_LIVE  A window to run a measurement and watch it: G(tau), the
%   count-rate trace and the photon counting histogram grow while it runs.
%
%   app = korvane_live
%   app = korvane_live(Name, Value, ...)
%
%   Opens a window of controls and panels, on the hardware and on the
%   virtual correlator alike:
%
%     Start, Stop   start a measurement (korvane_start) and stop it
%                   (korvane_stop); the controls of the measurement are
%                   locked while it runs.
%     Save          writes the measurement, running or stopped, to a file
%                   chosen in a dialog, in any format korvane_export
%                   writes (.csv, .asc, .fcs, .mat).
%     mode, kind, bin time, duration, segments, start text
%                   the options below; an empty duration measures until
%                   Stop, empty segments split the duration as
%                   korvane_measure does. The start text is the Settings
%                   text of the virtual correlator (the hardware needs
%                   none).
%     fit model     'none' or a model of korvane_fit: the first column is
%                   fitted again at most every 2 s, and the fit, its
%                   residuals and its values with their errors are drawn.
%
%   The panels: G(tau) of every column on a logarithmic lag axis (with
%   error bars where the result has Gsem), the count rate of each channel
%   over the latest 30 s, the photon counting histogram of each channel on
%   a logarithmic axis with the Poisson histogram of the same mean, and a
%   status line with the elapsed time, the count rates, how far the
%   device's measurement time lags behind the wall clock (with a virtual
%   clock: the measurement time against the wall time), and every refusal
%   and warning in words. The window refreshes 5 times a second (at least
%   4 on a busy machine) by putting new data into its lines (korvane_plot
%   with 'Figure'); nothing is drawn anew.
%
%   OPTIONS (names in any case): 'Mode', 'Kind', 'BinTime', 'Settings',
%   'Segments' and 'Progress', checked as korvane_measure checks them
%   (Progress is false by default: the window shows it), and
%     'Duration'   seconds to measure, then stop ([] by default: until
%                  Stop).
%     'Fit'        the fit model ('none' by default), e.g. '3D'.
%     'OnRefresh'  a function called after each refresh as fcn(app, r),
%                  with r the result so far; it may call app.stop().
%   With a Duration, the measurement is split into Segments equal runs of
%   the correlator (by default as korvane_measure splits it), averaged as
%   korvane_measure averages them: from the second segment on G has error
%   bars (r.Gsem) and a fit takes its errors from the segments' spread once
%   there are three. The running segment counts in G only while no segment
%   is complete. Without a Duration the measurement is one run until Stop,
%   so r.Gsem is NaN. 'Reject' belongs to korvane_measure.
%
%   THE INTERFACE, for scripts and tests
%     app.figure     the window's handle.
%     app.start()    what Start does: starts the measurement and refreshes
%                    the window until the measurement ends, then returns:
%                    at Stop (the button, or app.stop() from a callback or
%                    OnRefresh), when Duration is reached, when the window
%                    is closed, or at an error, which app.start() raises
%                    after stopping the correlator (the Start button shows
%                    it in the status line instead). Octave has no timer,
%                    so the refresh is this loop in both hosts; the Stop
%                    button and closing the window act during its pauses.
%     app.stop()     asks the running measurement to stop.
%     app.save(FILE) what Save does, without the dialog: korvane_export of
%                    the measurement to FILE.
%     app.result()   the result struct of the measurement (as korvane_read
%                    and korvane_stop return it), [] before the first
%                    readout. Closing the window, Stop, an error and Ctrl-C
%                    all stop the correlator and keep what was measured
%                    here (with r.partial true after an error or Ctrl-C),
%                    also after the window is closed.
%
%   EXAMPLE
%     app = korvane_live('Mode', 'dual', 'Fit', '3D');   % then press Start
%
%     app = korvane_live('Duration', 10, 'Settings', 'N=5 tauD=50e-6');
%     app.start();                       % returns after 10 s
%     r = app.result();
%     app.save('sample.asc');
%
%   It needs a window system (in Octave the qt graphics toolkit); without
%   one, measure with korvane_measure or korvane_start/read/stop.
%
%   See also KORVANE_START, KORVANE_READ, KORVANE_STOP, KORVANE_PLOT,
%   KORVANE_FIT, KORVANE_EXPORT.

opts = live_options(varargin);
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if isOctave
  windows = have_window_system() && any(strcmp(available_graphics_toolkits(), 'qt'));
else
  windows = usejava('awt');
end
if ~windows
  error('korvane:live:noDisplay', ...
    ['korvane_live: there is no window system here (Octave needs its qt graphics toolkit and a display). ' ...
     'Start Octave with its window (octave, not octave-cli), or measure without a window: korvane_measure(...) ' ...
     'or korvane_start/korvane_read/korvane_stop.']);
end
if isOctave && ~strcmp(graphics_toolkit(), 'qt')
  graphics_toolkit('qt');
end

% The state lives in the root's application data, not the figure's: what
% was measured must outlive the window.
count = getappdata(0, 'korvane_live_count');
if isempty(count)
  count = 0;
end
count = count + 1;
setappdata(0, 'korvane_live_count', count);
key = sprintf('korvane_live_%d', count);

fig = figure('name', 'korvane live', 'numbertitle', 'off', 'units', 'pixels', ...
  'position', [30 30 1240 840], 'tag', 'korvane_live', 'closerequestfcn', @(h, e) on_close(key));
st.figure = fig;
st.opts = opts;
st.controls = live_controls(fig, opts, @(name) on_control(key, name));
st.running = false;
st.measuring = false;
st.stopRequested = false;
st.closeRequested = false;
st.result = [];
st.fit = [];
st.fitAt = -Inf;
st.fitMessage = '';
st.message = '';
st.state = 'ready';
st.wallElapsed = 0;
st.timing = zeros(0, 3);
setappdata(0, key, st);

app = app_of(key);
draw(st, blank_result(opts));
drawnow;


function app = app_of(key)
st = getappdata(0, key);
app = struct('figure', st.figure, 'start', @() run(key, true), 'stop', @() request_stop(key), ...
  'save', @(file) save_to(key, file), 'result', @() result_of(key));


function opts = live_options(args)
% Duration, Fit and OnRefresh are the window's own; the rest are
% korvane_start's and checked as it checks them.
known = {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress', 'Duration', 'Fit', 'OnRefresh'};
if mod(numel(args), 2) ~= 0
  error('korvane:optionPairs', ...
    'korvane_live: options come in Name, Value pairs; pass for example korvane_live(''Mode'', ''dual'').');
end
opts = struct('Duration', [], 'Fit', 'none', 'OnRefresh', []);
passed = {};
for p = 1:2:numel(args)
  name = args{p};
  if ~ischar(name) || size(name, 1) ~= 1
    error('korvane:optionName', ...
      'korvane_live: option %d is not a name; pass a name such as ''Mode'' followed by its value.', (p + 1) / 2);
  end
  if strcmpi(name, 'Reject')
    error('korvane:unknownOption', ...
      'korvane_live: it keeps every segment it shows, so it takes no ''Reject''; reject segments with korvane_measure.');
  end
  match = find(strcmpi(name, known));
  if isempty(match)
    error('korvane:unknownOption', 'korvane_live: there is no option ''%s''; the options are %s.', ...
      name, sprintf('''%s'' ', known{:}));
  end
  value = args{p + 1};
  switch known{match}
    case 'Duration'
      opts.Duration = checked_duration(value);
    case 'Fit'
      opts.Fit = checked_fit(value);
    case 'OnRefresh'
      if ~isempty(value) && ~isa(value, 'function_handle')
        error('korvane:live:badOnRefresh', ...
          'korvane_live: OnRefresh must be a function handle, called as fcn(app, r) after each refresh.');
      end
      opts.OnRefresh = value;
    otherwise
      passed = [passed {known{match}, value}]; %#ok<AGROW>
  end
end
progress = ~any(strcmpi(passed(1:2:end), 'Progress'));
layer = measure_options('korvane_live', passed, {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress'});
if progress
  layer.Progress = false;   % the window shows the progress
end
if ~isempty(layer.Segments) && layer.Segments > 1 && isempty(opts.Duration)
  error('korvane:live:segmentsWithoutDuration', ...
    'korvane_live: Segments splits the Duration into equal runs; give a Duration too, e.g. ''Duration'', 60.');
end
names = {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress'};
for k = 1:numel(names)
  opts.(names{k}) = layer.(names{k});
end


function value = checked_duration(value)
if isempty(value) && (isnumeric(value) || ischar(value))
  value = [];
  return;
end
if ~(isnumeric(value) && isscalar(value) && isreal(value) && isfinite(value) && value > 0 && value <= 1e6)
  error('korvane:badDuration', ...
    'korvane_live: Duration must be a number of seconds from above 0 to 1e6, or [] to measure until Stop.');
end
value = double(value);


function model = checked_fit(model)
if ~ischar(model) || size(model, 1) ~= 1
  error('korvane:live:badFit', 'korvane_live: Fit must be ''none'' or a model name of korvane_fit, such as ''3D''.');
end
if strcmpi(model, 'none')
  model = 'none';
  return;
end
try
  fit_models(model);
catch failure
  error('korvane:live:badFit', 'korvane_live: Fit must be ''none'' or a model of korvane_fit: %s', failure.message);
end


function r = blank_result(opts)
% What the panels show before the first readout: the columns of the mode,
% no data.
columns = measure_columns(opts.Mode, opts.Kind);
r = struct('tau', [1e-8; 1], 'G', nan(2, numel(columns)), 'columns', {columns});


function draw(st, r)
if ~ishandle(st.figure)
  return;
end
panels = {'correlation', 'trace', 'histogram'};
f = [];
if ~strcmp(st.opts.Fit, 'none')
  panels = {'correlation', 'residuals', 'trace', 'histogram'};
  f = st.fit;
end
if ~isempty(f) && isempty(plot_fitted_column(r, f))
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
if strcmp(start_text(st.opts.Settings, 'clock'), 'virtual')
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
st.running = true;
st.measuring = false;
st.stopRequested = false;
st.closeRequested = false;
st.result = [];
st.fit = [];
st.fitAt = -Inf;
st.fitMessage = '';
st.message = '';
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
  virtualClock = strcmp(start_text(o.Settings, 'clock'), 'virtual');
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
    r = live_combine(st.runs, current, o.Settings);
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
    if ~isempty(o.OnRefresh)
      o.OnRefresh(app_of(key), r);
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
st.result = live_combine(st.runs, [], o.Settings);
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
if ~isempty(opts.Duration)
  segments = opts.Segments;
  if isempty(segments)
    segments = measure_default_segments(opts.Duration, opts.Settings);
  end
  span = opts.Duration / segments;
end


function start_run(o, number)
korvane_start('Mode', o.Mode, 'Kind', o.Kind, 'BinTime', o.BinTime, 'Settings', measure_seed(o.Settings, number), ...
  'Progress', o.Progress);


function st = refit(st, r)
% At most every 2 s: a fit takes longer than a refresh.
if strcmp(st.opts.Fit, 'none') || st.wallElapsed - st.fitAt < 2
  return;
end
st.fitAt = st.wallElapsed;
model = st.opts.Fit;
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
      st.result = live_combine(st.runs, [], st.opts.Settings);
    elseif ~isempty(r)
      st.result = live_combine(st.runs, r, st.opts.Settings);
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
      st.opts.Mode = choices{get(c.mode, 'value')};
    case 'kind'
      choices = get(c.kind, 'string');
      st.opts.Kind = choices{get(c.kind, 'value')};
    case 'binTime'
      microseconds = str2double(get(c.binTime, 'string'));
      device = device_facts();
      range = device.binTicks * device.tick * 1e6;
      if ~(microseconds >= range(1) && microseconds <= range(2))   % NaN for anything but a number
        error('korvane:badBinTime', ...
          'korvane_live: the bin time box takes microseconds from %.7g to %.7g, for example 2.', range(1), range(2));
      end
      checked = measure_options('korvane_live', {'BinTime', microseconds * 1e-6}, {'BinTime'});
      st.opts.BinTime = checked.BinTime;
    case 'duration'
      text = strtrim(get(c.duration, 'string'));
      if isempty(text)
        st.opts.Duration = [];
      else
        st.opts.Duration = checked_duration(str2double(text));
      end
    case 'segments'
      text = strtrim(get(c.segments, 'string'));
      st.opts.Segments = [];
      if ~isempty(text)
        checked = measure_options('korvane_live', {'Segments', str2double(text)}, {'Segments'});
        st.opts.Segments = checked.Segments;
      end
    case 'settings'
      checked = measure_options('korvane_live', {'Settings', strtrim(get(c.settings, 'string'))}, {'Settings'});
      st.opts.Settings = checked.Settings;
    case 'fit'
      choices = get(c.fit, 'string');
      st.opts.Fit = choices{get(c.fit, 'value')};
      st.fit = [];
      st.fitAt = -Inf;
  end
catch failure
  st.message = failure.message;
end
live_show_options(c, st.opts);   % shows the values kept (a refused entry reverts)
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
