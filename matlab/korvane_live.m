function app = korvane_live(varargin)
%KORVANE_LIVE  A window to run a measurement and watch it: G(tau), the
%   count-rate trace and the photon counting histogram grow while it runs.
%
%   app = korvane_live
%   app = korvane_live(Name, Value, ...)
%
%   Opens a window of controls and panels, on the hardware and on the
%   virtual correlator alike. It takes most of the screen (at most 1920 by
%   1200) and can be resized: every control and panel is placed in parts
%   of the window.
%
%     Start, Stop   start a measurement (korvane_start) and stop it
%                   (korvane_stop); the controls of the measurement are
%                   locked while it runs.
%     Save          writes the result shown, running or stopped, to a file
%                   chosen in a dialog, in any format korvane_export
%                   writes (.csv, .asc, .fcs, .mat); the message line says
%                   what the file holds.
%     mode, kind, bin time, duration, segments, runs, run files, start text
%                   the options below; an empty duration measures until
%                   Stop, empty segments split the duration as
%                   korvane_measure does. The start text is the Settings
%                   text of the virtual correlator (the hardware needs
%                   none). An entry a box refuses stays in it, marked, with
%                   the reason on the message line, and Start measures
%                   nothing until it is corrected.
%     fit model, fit column
%                   'none' or a model of korvane_fit, and the column it
%                   fits: refitted at most every 2 s, and the fit, its
%                   residuals and its values with their errors are drawn.
%     lags from, lags to
%                   the lag range (s) G(tau) is plotted over, scaled to,
%                   and fitted over.
%
%   The panels: G(tau) of every column on a logarithmic lag axis (with
%   error bars where the result has Gsem), the count rate of each channel
%   over the latest 30 s, the photon counting histogram of each channel on
%   a logarithmic axis with the Poisson histogram of the same mean, a
%   readout of the fit column's G(0) - 1 (the mean of G - 1 over the first
%   5 lags of the lag range), N = 1 / (G(0) - 1) and the count rates, the
%   list of runs, and a status line with the elapsed time, the count rates,
%   how far the device's measurement time lags behind the wall clock (with
%   a virtual clock: the measurement time against the wall time), and
%   every refusal (in red) and warning in words. The window refreshes 5
%   times a second (at least 4 on a busy machine) by putting new data into
%   its lines (korvane_plot with 'Figure'); nothing is drawn anew.
%
%   OPTIONS (names in any case): 'Mode', 'Kind', 'BinTime', 'Settings',
%   'Segments' and 'Progress', checked as korvane_measure checks them
%   (Progress is false by default: the window shows it), and
%     'Duration'   seconds to measure, then stop ([] by default: until
%                  Stop).
%     'Fit'        the fit model ('none' by default), e.g. '3D'.
%     'FitColumn'  the column fitted and read out: an index or a label
%                  such as 'ch2xch2' (1 by default).
%     'LagRange'   [first last], the lags plotted and fitted in seconds
%                  ([1e-6 Inf] by default: the shortest lags hold mostly
%                  noise; Inf: up to the longest lag measured).
%     'Runs'       how many measurements of the Duration Start makes one
%                  after another (1 by default). Each is listed with its
%                  count rates, G(0) - 1, N and fit, and saved as the next
%                  numbered file of RunFile; once they are done the window
%                  shows (and Save writes) the average of those ticked in
%                  the list, pooled as korvane_average pools them.
%     'RunFile'    the file the runs are saved as, numbered
%                  ('korvane_run.csv' by default: korvane_run_001.csv,
%                  korvane_run_002.csv, ... in the current folder; a number
%                  taken already is skipped).
%     'OnRefresh'  a function called after each refresh as fcn(app, r),
%                  with r the result so far; it may call app.stop().
%   With a Duration, the measurement is split into Segments equal runs of
%   the correlator (by default as korvane_measure splits it), averaged as
%   korvane_measure averages them: once two segments are complete G has
%   error bars (r.Gsem), once three are a fit takes its errors from the
%   segments' spread. The running segment counts in G only while no segment
%   is complete. Without a Duration the measurement is one run until Stop,
%   so r.Gsem is NaN. With a seed in the start text, each run after the
%   first goes on from the seeds of the segments before it. 'Reject'
%   belongs to korvane_measure.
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
%     app.runs()     the runs of the latest start, a struct array with
%                    fields result, fit ([] for none), use (ticked in the
%                    list) and file ('' when not saved).
%     app.result()   the result struct of the measurement (as korvane_read
%                    and korvane_stop return it): of several runs the
%                    average of those ticked, [] before the first
%                    readout. Closing the window, Stop, an error and Ctrl-C
%                    all stop the correlator and keep what was measured
%                    here (with r.partial true after an error or Ctrl-C),
%                    also after the window is closed. A new start replaces
%                    it; one that was not saved is then left in the
%                    variable korvane_previous of the base workspace.
%
%   EXAMPLE
%     app = korvane_live('Mode', 'dual', 'Fit', '3D');   % then press Start
%
%     app = korvane_live('Duration', 10, 'Settings', 'N=5 tauD=50e-6');
%     app.start();                       % returns after 10 s
%     r = app.result();
%     app.save('sample.asc');
%
%     app = korvane_live('Duration', 10, 'Runs', 5, 'RunFile', 'sample.csv');
%     app.start();                       % sample_001.csv ... sample_005.csv
%     r = app.result();                  % the average of the five
%
%   It needs a window system (in Octave the qt graphics toolkit); without
%   one, measure with korvane_measure or korvane_start/read/stop.
%
%   See also KORVANE_START, KORVANE_READ, KORVANE_STOP, KORVANE_PLOT,
%   KORVANE_FIT, KORVANE_EXPORT.

opts = kv.live.options(varargin);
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

% The window (a kv.live.Window) lives in the root's application data, not
% the figure's: what was measured must outlive the window. The callbacks and app's functions
% call kv.live.window by name: handles to this file's own
% subfunctions do not survive a clear all in Octave.
count = getappdata(0, 'korvane_live_count');
if isempty(count)
  count = 0;
end
count = count + 1;
setappdata(0, 'korvane_live_count', count);
key = sprintf('korvane_live_%d', count);

% Most of the screen, from a 1024 by 700 one up, and at most 1920 by 1200:
% every control and panel is placed in parts of the window, which can be
% resized.
screen = get(0, 'screensize');
% The height leaves room for the menu and tool bars, the title bar and a
% task bar.
extent = [min(1920, max(900, screen(3) - 40)), min(1200, max(540, screen(4) - 150))];
fig = figure('name', 'korvane live', 'numbertitle', 'off', 'units', 'pixels', ...
  'position', [max(1, round((screen(3) - extent(1)) / 2)), max(1, screen(4) - extent(2) - 110), extent], ...
  'tag', 'korvane_live', 'closerequestfcn', @(h, e) kv.live.window('close', key), ...
  'sizechangedfcn', @(h, e) kv.live.window('resize', key));
w = kv.live.Window();
w.figure = fig;
w.opts = opts;
w.controls = kv.live.controls(fig, opts, key);
setappdata(0, key, w);

app = kv.live.window('app', key);
kv.live.window('blank', key);
drawnow;
