function s = begin(caller, opts)
%BEGIN  Sets the correlator up in the options' mode and returns the
%   session that the readouts of the measurement grow.
row = kv.device.mode_of(opts.mode);
korvane(row.letter);
s.caller = caller;
s.mode = opts.mode;
s.kind = opts.kind;
s.binTime = opts.binTime;
s.settings = opts.settings;
s.segmentSettings = opts.settings;
s.progress = opts.progress;
s.virtualClock = strcmp(kv.device.start_text(opts.settings, 'clock'), 'virtual');
s.columns = kv.result.column_labels(opts.mode, opts.kind);
s.module = kv.device.module();
s.started = datestr(now, 'yyyy-mm-dd HH:MM:SS');
s.tau = [];   % the lag axis of the mode, from the first readout of a start
s.offset = 0;
s.windows = zeros(0, 2);
s.elapsed = 0;
s.segments = [];
s.planned = 1;
s.running = false;
s.starting = false;
s.lastPrint = [];
s.span = Inf;          % the measurement time of one segment; a live measurement runs until stopped
s.runDone = false;     % the running segment has lasted its span: it counts as complete
s.latest = [];         % the segment as the last successful readout returned it
s.wallStart = [];      % the wall clock at the running segment's start
s.behind = 0;          % how far the running segment's time lags the wall clock (s)
s.behindDone = 0;      % the same summed over the segments before it
s.warnedBehind = false;
s.ended = '';          % why the measurement ended outside the layer ('' while it runs)
s.final = [];          % the result kept when it did
