classdef Session < handle
  %SESSION  One measurement on the correlator: the device set up for it,
  %   its segments (each a start of the correlator, read while it runs and
  %   stopped at its end) and the result pooled over them.
  %
  %   s = kv.measure.Session(caller, opts) sets the correlator up in the mode
  %   of opts (fields mode, kind, binTime, settings, progress, as
  %   kv.measure.options returns them) and makes s the measurement that the layer runs
  %   (kv.measure.session('get') finds it) for caller, the public function
  %   that measures. Then:
  %     s.plan(duration, count, parts)   count segments of duration / count s;
  %                                   parts as kv.measure.file_parts gives them
  %     s.measure_segments(refresh)   every planned segment in turn, each
  %                                   s.span long (s.planned of them); refresh,
  %                                   when given, is called as
  %                                   refresh(segment, seconds) after each
  %                                   readout that does not end a segment (the
  %                                   readout and its time) and may set
  %                                   s.stopRequested
  %     s.start_segment(number)       starts segment number (its seed, its part)
  %     s.start_parts()               starts all the planned parts at once: the
  %                                   device runs them one after another
  %     s.begin_part(number)          part number of them is the running segment
  %     segment = s.read_part()       reads it once it has ended (no wait here:
  %                                   the readout waits in the library)
  %     [segment, rates] = s.read_segment()   reads the running segment once
  %                                   (rates: kv.device.readout's)
  %     [segment, lost] = s.stop_segment()   stops it and reads it as stopped
  %     current = s.halt()            stops whatever runs, as a measurement ends
  %     s.join_segment(segment)       a segment measured to its end joins
  %     r = s.result()                the result of the joined segments
  %     r = s.run_result(segment, rates)   the result of the running segment alone
  %     [r, complete] = s.result_with(current, partial)   and of current, the
  %                                   segment running or cut short
  %     s.release()                   the layer runs no measurement any more
  %   The properties are the state the readouts grow; kv.result.build reads
  %   the measurement's facts from them.
  properties
    caller = ''            % the public function that measures
    mode = ''
    kind = ''
    binTime = []
    settings = ''          % the start text asked for
    deviceText = ''        % words the device's starts get beyond settings, which the data do not depend on
                           % (the threads of a worker that shares the cores with others)
    segmentSettings = ''   % the start text of the running segment
    progress = false       % print a line about once a second
    virtualClock = false   % the virtual correlator's clock=virtual
    columns = {}
    module = ''
    started = ''
    tau = []               % the lag axis of the mode, from the first readout of a start
    reach = []             % the measurement time each lag is reached at (kv.measure.reach)
    offset = 0             % the measurement time of the segments before the running one
    segments = []          % the segments measured to their end
    planned = 1            % how many segments the measurement has
    total = Inf            % the measurement time of all the segments
    span = Inf             % the measurement time of one segment; Inf: until stopped
    parts = []             % planned x 2: the parts the device keeps to itself, [] for none
    reject = false         % leave bursts and departures out of the result
    running = false        % a segment is running on the correlator
    starting = false       % a segment is being started: nothing of it is measured yet
    runDone = false        % the running segment has lasted its span: it counts as complete
    lastPrint = []         % when the last progress line was printed
    behindDone = 0         % the same summed over the segments before it
    warnedBehind = false
    ended = ''             % why the measurement ended outside the layer ('' while it runs)
    final = []             % the result kept when it did
    refused = false        % the virtual correlator refused a segment's start
    replaying = false      % the running segment replays a photon file
    replayEnded = ''       % the early end of a replay already told
    fileIdentity = ''      % a replayed file's identity at the first start on it
    interval = 0.25        % wall-clock seconds from one readout to the next
    paced = false          % wait between readouts on a virtual clock too (a window)
    stopRequested = false  % end the measurement at the next readout
    token = []             % tells this session from another (Octave's handles have no ==)
    held = false           % kv.measure.session holds this session: the layer runs it
    % korvane_read can read this session without asking more: the one the
    % layer runs, a measurement of korvane_start that has not ended, without
    % progress lines. The set methods of caller, ended, progress and held
    % keep it (one property read at every korvane_read instead of three,
    % and no call to find the session).
    plainRead = false
    % What every readout changes, in one struct (a handle object's property
    % costs a few microseconds each time it is read or set in Octave, and a
    % script may read thousands of times a second): the properties below
    % are its fields, and traceRate (each channel's mean over the trace
    % windows of traceKept, NaN without any), keptRows (traceKept.rows),
    % withoutWindow (the channels without a complete trace window in
    % traceKept), trace (the segment's trace, its times and windows),
    % latestRates (latest's count rates as
    % kv.device.readout returns them), latestElapsed (latest's measurement
    % time, NaN without one) and facts (what the running segment's
    % readouts take from the session, worked out at its first readout; []
    % until then).
    live = struct('windows', zeros(0, 2), ...
      'traceKept', struct('rows', 0, 'sums', [0 0], 'counts', [0 0], 'time', zeros(0, 1)), ...
      'keptRows', 0, 'traceRate', [NaN NaN], 'withoutWindow', [1 2], 'trace', struct('time', zeros(0, 1), 'rate', zeros(0, 2)), ...
      'elapsed', 0, 'latest', [], 'latestRates', [], 'latestElapsed', NaN, 'wallStart', [], 'behind', 0, 'runResult', [], ...
      'readouts', 0, 'facts', [])
  end
  properties (Dependent)
    windows                % the running segment's trace windows so far
    traceKept              % what the readouts worked out of the first rows windows:
                           % per channel the sum of their rates (NaN left out) and
                           % how many, and their times (s since the measurement's start)
    elapsed                % the running segment's measurement time at the last readout
    latest                 % the segment as the last successful readout returned it
    wallStart              % the wall clock at the running segment's start ([] on a virtual clock and once stopped)
    behind                 % how far the running segment's time lags the wall clock (s)
    runResult              % the result of the running segment alone, as its first readout made it
    readouts               % how many readouts of the correlator the session made
  end

  methods
    function s = Session(caller, opts)
      % The message file named before the library loads: the helper
      % process of 64-bit MATLAB takes its environment when it starts.
      kv.device.message_file('start');
      row = kv.device.mode_of(opts.mode);
      try
        korvane(row.letter);
      catch failure
        kv.device.library_error(failure);
      end
      s.caller = caller;
      s.mode = opts.mode;
      s.kind = opts.kind;
      s.binTime = opts.binTime;
      s.settings = opts.settings;
      s.segmentSettings = opts.settings;
      s.progress = opts.progress;
      s.virtualClock = strcmp(kv.device.start_text(opts.settings, 'clock'), 'virtual');
      s.replaying = strcmp(kv.device.start_text(opts.settings, 'source'), 'file');
      s.columns = kv.result.column_labels(opts.mode, opts.kind);
      s.module = kv.device.module();
      s.started = datestr(now, 'yyyy-mm-dd HH:MM:SS');
      s.token = tic;   % microseconds of a clock that only goes forward
      kv.measure.session('set', s);
    end

    function plan(s, duration, count, parts)
      % count segments of duration / count seconds each; parts as
      % kv.measure.file_parts gives them.
      s.planned = count;
      s.total = duration;
      s.span = duration / count;
      s.parts = parts;
    end

    function start_segment(s, number)
      % A new measurement (variant 1) of the session's kind with its own
      % seed, and with s.parts the part of the recording or the run's length
      % the device keeps to.
      text = kv.measure.seed(s.settings, number);
      if ~isempty(s.parts)
        % Consecutive parts of a recorded file (or of a fast run): the device
        % begins and ends each one itself.
        text = [without_start(text) kv.measure.part_text(s.parts(number, :))];
      end
      s.new_segment(text);
      s.running = false;
      s.starting = true;   % an interrupt now stops the correlator but keeps nothing of this segment
      % What the virtual correlator notes from now on belongs to this start.
      kv.device.messages('clear');
      device = kv.device.facts();
      korvane(device.kinds(strcmp({device.kinds.name}, s.kind)).letter, s.binTime, [text s.deviceText]);
      s.same_file();
      % Measurement time runs from the start; against this the readouts tell
      % whether the device keeps up with real time.
      if ~s.virtualClock
        s.wallStart = tic;
      end
      s.starting = false;
      s.running = true;
    end

    function new_segment(s, text)
      % The state of a segment that has just begun, text its start text.
      s.segmentSettings = text;
      s.replaying = strcmp(kv.device.start_text(text, 'source'), 'file');
      live = s.live;
      live.windows = zeros(0, 2);
      live.traceKept = struct('rows', 0, 'sums', [0 0], 'counts', [0 0], 'time', zeros(0, 1));
      live.keptRows = 0;
      live.traceRate = [NaN NaN];
      live.withoutWindow = [1 2];
      live.trace = struct('time', zeros(0, 1), 'rate', zeros(0, 2));
      live.elapsed = 0;
      live.latest = [];
      live.latestRates = [];
      live.latestElapsed = NaN;
      s.behindDone = s.behindDone + live.behind;
      live.behind = 0;
      live.wallStart = [];
      live.runResult = [];
      live.facts = [];   % the segment's own settings text, and whether it replays
      s.live = live;
      s.runDone = false;
      s.replayEnded = '';  % a replay that ends early in this start is told anew
    end

    function set.caller(s, value)
      s.caller = value;
      s.plainRead = plain_read(value, s.ended, s.progress, s.held);
    end
    function set.ended(s, value)
      s.ended = value;
      s.plainRead = plain_read(s.caller, value, s.progress, s.held);
    end
    function set.progress(s, value)
      s.progress = value;
      s.plainRead = plain_read(s.caller, s.ended, value, s.held);
    end
    function set.held(s, value)
      s.held = value;
      s.plainRead = plain_read(s.caller, s.ended, s.progress, value);
    end

    % The live state's fields as properties.
    function value = get.windows(s)
      value = s.live.windows;
    end
    function set.windows(s, value)
      live = s.live;
      live.windows = value;
      live.trace = struct('time', live.traceKept.time, 'rate', value);
      s.live = live;
    end
    function value = get.traceKept(s)
      value = s.live.traceKept;
    end
    function set.traceKept(s, value)
      live = s.live;
      live.traceKept = value;
      live.keptRows = value.rows;
      live.trace = struct('time', value.time, 'rate', live.windows);
      rate = value.sums ./ value.counts;
      rate(value.counts == 0) = NaN;
      live.traceRate = rate;
      live.withoutWindow = find(value.counts == 0);
      s.live = live;
    end
    function value = get.elapsed(s)
      value = s.live.elapsed;
    end
    function set.elapsed(s, value)
      s.live.elapsed = value;
    end
    function value = get.latest(s)
      value = s.live.latest;
    end
    function set.latest(s, value)
      live = s.live;
      live.latest = value;
      live.latestRates = [];   % (the readout's own, of the segment it read)
      live.latestElapsed = NaN;
      s.live = live;
    end
    function value = get.wallStart(s)
      value = s.live.wallStart;
    end
    function set.wallStart(s, value)
      s.live.wallStart = value;
    end
    function value = get.behind(s)
      value = s.live.behind;
    end
    function set.behind(s, value)
      s.live.behind = value;
    end
    function value = get.runResult(s)
      value = s.live.runResult;
    end
    function set.runResult(s, value)
      s.live.runResult = value;
    end
    function value = get.readouts(s)
      value = s.live.readouts;
    end
    function set.readouts(s, value)
      s.live.readouts = value;
    end

    function start_parts(s)
      % One start of all the planned parts (s.parts, consecutive and equal):
      % the virtual correlator runs them one after another, each a
      % measurement of its own with the seed and the part a start of its
      % own would have, and a readout returns only once the part it reads
      % has ended (or after a second of it), so nothing here waits on the
      % clock.
      text = [without_start(s.settings) kv.measure.part_text([s.parts(1, 1), s.total]) ...
        sprintf(' parts=%d', s.planned)];
      s.starting = true;
      kv.device.messages('clear');
      device = kv.device.facts();
      korvane(device.kinds(strcmp({device.kinds.name}, s.kind)).letter, s.binTime, [text s.deviceText]);
      s.same_file();
      s.starting = false;
      s.running = true;
    end

    function begin_part(s, number)
      % Part number of the start of parts is the running segment: the
      % session's state as start_segment(number) sets it, its settings text
      % that start's.
      s.new_segment([without_start(kv.measure.seed(s.settings, number)) ...
        kv.measure.part_text(s.parts(number, :))]);
      if ~s.virtualClock
        s.wallStart = tic;
      end
      s.running = true;
    end

    function segment = read_part(s)
      % The running part once it has ended: at its duration, or at the
      % file's end when that comes first. A readout returns the part as it
      % stands after a second at most (and before the correlator's trace
      % overflows), never within a few millionths of its end unless it has
      % ended; the readout after the one that finds it ended reads the next.
      stalled = tic;
      before = -1;
      while true
        [~, segment] = kv.device.readout(s);
        if segment.elapsed >= single(s.span) * (1 - 1e-6) || ~isempty(s.replayEnded)
          break;   % (a replay that ended early holds all it will of this part)
        end
        if file_ended()
          break;
        end
        if segment.elapsed > before
          before = segment.elapsed;
          stalled = tic;
        elseif toc(stalled) > 10
          error('korvane:stalled', '%s: the replay made no progress for 10 s (it stays at %g s of %g s).', ...
            s.caller, segment.elapsed, s.span);
        end
      end
      s.runDone = true;
    end

    function yes = in_one_start(s)
      % The planned segments run as the parts of one start: parts the device
      % keeps to as fast as it can (a recording is a start's own file, and
      % its header names no parts).
      yes = ~isempty(s.parts) && strcmp(kv.device.start_text(s.settings, 'pace'), 'fast') && ...
        ~ischar(kv.device.start_text(s.settings, 'record'));
    end

    function same_file(s)
      % The parts of one recording come from one file: another file moved or
      % copied onto its path between two parts would give segments of another
      % sample. The correlator's facts name the file it opened at each start.
      if isempty(s.parts) || isnan(s.parts(1, 1))
        return;
      end
      facts = kv.measure.file_notes();
      if isempty(facts) || isempty(facts.identity)
        return;
      end
      if isempty(s.fileIdentity)
        s.fileIdentity = facts.identity;
      elseif ~strcmp(facts.identity, s.fileIdentity)
        korvane('e');
        error('korvane:fileChanged', ...
          ['%s: the file ''%s'' was replaced by another while it was replayed (it is not the file of the first ' ...
           'segment); the segments so far are kept. Replay a file that nothing writes to, or copy it first.'], ...
          s.caller, kv.device.start_text(s.settings, 'file'));
      end
    end

    function [segment, rates] = read_segment(s)
      % The running segment read once; rates its count rates as
      % kv.device.readout returns them, for s.run_result.
      [~, segment, rates] = kv.device.readout(s);
    end

    function [segment, lost] = stop_segment(s)
      % Stops the running segment and reads it as stopped. When the
      % measurement had already ended outside the layer (the module cleared,
      % the correlator set up again), segment is the last successful readout
      % ([] when there was none) and lost says what happened; otherwise lost
      % is ''. On the wall clock the module is read before the stop: in a
      % module that was cleared, the stop would set up a fresh correlator,
      % and only this readout can tell a cleared module from one set up
      % again. With a virtual clock every readout adds measurement time, so
      % there the readout after the stop has to tell.
      lost = '';
      try
        if s.running && ~s.virtualClock
          kv.device.readout(s);
        end
        korvane('e');
        s.running = false;
        s.wallStart = [];   % stopped: its time no longer runs beside the wall clock
        [~, segment] = kv.device.readout(s, true);
      catch failure
        lost = s.lost_to(failure);
        segment = s.latest;
      end
    end

    function current = halt(s)
      % Stops whatever runs, however the measurement is ending (an
      % interrupt, an error, a stop), and returns the segment that has not
      % joined ([] for none): the running one as stopped, or the last
      % readout of one stopped already or ended outside the layer.
      current = [];
      if s.starting
        % The segment was starting: whether or not the start went out,
        % nothing of it is measured yet, and the data the module holds are
        % the last segment's.
        s.starting = false;
        korvane('e');
      elseif s.running
        try
          current = s.stop_segment();
        catch
          % The readout that failed is what ended the measurement: nothing
          % more to keep of this segment.
          s.running = false;
        end
      else
        current = s.latest;
      end
    end

    function measure_segments(s, refresh)
      % Measures the planned segments one after another, each started,
      % read until it has lasted its span, stopped and joined; a file that
      % ends early ends the measurement with the warning korvane:fileEnded.
      % With s.stopRequested the running segment is stopped and kept in
      % s.latest (not joined: it did not last its span).
      if nargin < 2
        refresh = [];
      end
      fromFile = strcmp(kv.device.start_text(s.settings, 'source'), 'file');
      % A window refreshes on the wall clock while a segment runs; without
      % one, the parts of a fast run are read as each ends.
      inOne = isempty(refresh) && s.in_one_start();
      if inOne
        s.start_parts();
      end
      for number = 1:s.planned
        if inOne
          s.begin_part(number);
          lost = '';
          try
            segment = s.read_part();
          catch failure
            lost = s.lost_to(failure);
          end
        else
          s.start_segment(number);
          s.run_segment(number, refresh);
          [segment, lost] = s.stop_segment();   % the data as stopped
        end
        if ~isempty(lost)
          s.ended = lost;
          error('korvane:moduleCleared', '%s', lost);
        end
        if s.stopRequested && ~s.runDone
          break;   % cut short: s.latest holds it
        end
        % Until it joins, s.runDone says this segment ran its span: an
        % interrupt before the join keeps it as complete.
        s.show_progress(segment, number, true);
        s.join_segment(segment);
        if s.stopRequested || ~isempty(s.replayEnded)
          break;   % (a replay that ended early ends it at its warning, with the segments so far)
        end
        if fromFile
          [~, ended] = kv.measure.file_notes();
          if ~isempty(ended)
            warning('korvane:fileEnded', ...
              ['%s: %s, %.6g s into the %.6g s asked for; the result holds what was replayed ' ...
               '(%d of %d segments). Ask for a shorter duration, or korvane_correlate the whole file.'], ...
              s.caller, ended, s.offset, s.span * s.planned, number, s.planned);
            break;
          end
        end
      end
      if inOne && s.running
        % The parts read are all the measurement has: the start of them ends.
        korvane('e');
        s.running = false;
        s.wallStart = [];
      end
    end

    function join_segment(s, segment)
      s.offset = s.offset + segment.elapsed;
      if isempty(s.segments)
        s.segments = segment;
      else
        s.segments(end + 1) = segment;
      end
      s.latest = [];
      s.runDone = false;
      s.runResult = [];
    end

    function r = result(s)
      % The result of the segments joined, pooled over them.
      r = kv.result.build(s, s.segments, s.reject, false);
    end

    function [r, complete] = result_with(s, current, partial)
      % The result of the joined segments and current, the one running or
      % cut short ([] for none): current counts in G when its whole span was
      % measured (however the end fell on it), or when no segment is
      % complete; otherwise it is in r.segments only. complete is the number
      % of complete segments.
      segments = s.segments;
      complete = numel(segments);
      usable = true(1, numel(segments));
      if ~isempty(current) && current.elapsed > 0
        whole = s.runDone || current.elapsed >= s.span * (1 - 1e-9);
        complete = complete + whole;
        usable(end + 1) = whole || isempty(segments);
        if isempty(segments)
          segments = current;
        else
          segments(end + 1) = current;
        end
      end
      r = kv.result.build(s, segments, s.reject, partial, usable);
    end

    function r = run_result(s, segment, rates)
      % The result of segment, the running segment's latest readout, alone
      % (korvane_read's): kv.result.build(s, segment, false, false). The first
      % readout of a start builds it and keeps it; each readout after it
      % (kv.device.readout) puts what it changed into the one kept, the way
      % the build puts it in, so that a script reading at a high rate does
      % not build the whole struct anew each time (the layer's checks hold
      % the two equal at every readout). The result kept is the latest
      % readout's: only the time behind real time goes on. A segment that is
      % not the latest readout's is built anew. rates (kv.device.readout's)
      % are not needed: the result kept holds them.
      live = s.live;
      r = live.runResult;
      if isempty(r)
        r = kv.result.build(s, segment, s.reject, false);
        if ~s.reject && isempty(s.segments)
          s.runResult = r;   % a segment alone, each readout's the same but for what it changes
        end
      elseif segment.elapsed == r.elapsed
        r.behindRealTime = s.behindDone + live.behind;
      else
        r = kv.result.build(s, segment, s.reject, false);
      end
    end

    function lost = lost_to(s, failure)
      % Why the measurement is gone when failure says the module was cleared
      % or another session took the correlator (the segment then is not
      % running any more); any other failure goes on up.
      if ~any(strcmp(failure.identifier, {'korvane:moduleCleared', 'korvane:sessionChanged'}))
        rethrow(failure);
      end
      s.running = false;
      s.wallStart = [];
      lost = failure.message;
    end

    function release(s)
      % The layer runs no measurement any more: kv.measure.session forgets s.
      current = kv.measure.session('get');
      if ~isempty(current) && current.token == s.token
        kv.measure.session('clear');
      end
    end

    function show_progress(s, segment, number, force)
      % A line with the elapsed time and the count rates, at most once a
      % second of wall-clock time (and whenever force is true), and how far
      % the measurement time has fallen behind the wall clock when it has.
      if ~s.progress
        return;
      end
      if ~force && ((~isempty(s.lastPrint) && toc(s.lastPrint) < 1) || segment.elapsed <= 0)
        return;   % too soon, or nothing measured yet, so no rate to show
      end
      s.lastPrint = tic;
      rates = sprintf('%.1f', segment.countRate(1) / 1000);
      if ~isnan(segment.countRate(2))
        rates = [rates sprintf(' / %.1f', segment.countRate(2) / 1000)];
      end
      late = '';
      if kv.measure.behind(s.behind, segment.elapsed) || ...
          kv.measure.behind(s.behindDone + s.behind, s.offset + segment.elapsed)
        late = sprintf(', %.1f s behind real time', s.behindDone + s.behind);
      end
      if s.planned > 1 && force
        % A segment's number is printed once, when it is done; the lines
        % while it runs give the time so far.
        fprintf('%s: segment %d of %d done (%.1f s), %.1f s of %.6g s, %s kHz%s\n', s.caller, number, ...
          s.planned, segment.elapsed, s.offset + segment.elapsed, s.span * s.planned, rates, late);
      elseif s.planned > 1
        fprintf('%s: %.1f s of %.6g s, %s kHz%s\n', s.caller, s.offset + segment.elapsed, ...
          s.span * s.planned, rates, late);
      else
        fprintf('%s: %.1f s, %s kHz%s\n', s.caller, s.offset + segment.elapsed, rates, late);
      end
    end

    function run_segment(s, number, refresh)
      % Reads while the segment runs, until it has lasted its span. On the
      % wall clock the last wait ends at that time, and the readout after it
      % finds the span measured (to a readout's jitter) unless the device has
      % fallen behind real time, when the reading goes on; with a virtual
      % clock every readout advances it. A run that the device ends itself
      % (s.parts) is read more often when it goes as fast as it can, and ends
      % early when its file does.
      interval = s.interval;
      jitter = 0.02;
      fast = ~isempty(s.parts) && strcmp(kv.device.start_text(s.settings, 'pace'), 'fast');
      if fast
        interval = min(interval, 0.02);
      end
      stalled = tic;
      before = -1;
      waited = false;
      span = s.span;
      while true
        began = tic;
        [~, segment] = kv.device.readout(s);
        reading = toc(began);
        readAt = tic;
        if segment.elapsed >= span || (waited && segment.elapsed >= span - jitter) || ~isempty(s.replayEnded)
          s.runDone = true;   % (a replay that ended early holds all it will of this segment)
        end
        s.show_progress(segment, number, false);
        if s.runDone
          return;
        end
        if segment.elapsed > before
          before = segment.elapsed;
          stalled = tic;
        elseif ~isempty(s.parts) && ~isnan(s.parts(1, 1)) && file_ended()
          s.runDone = true;   % all the file holds of this part
          return;
        elseif fast && segment.elapsed >= single(span) * (1 - 1e-6)
          s.runDone = true;   % the device froze at the duration, which float rounding can hide
          return;
        elseif toc(stalled) > 10
          error('korvane:stalled', ...
            ['The correlator reported no progress of the measurement time for 10 s (it stays at %g s). ' ...
             'Check that the device is connected and measuring, then measure again.'], segment.elapsed);
        end
        if ~isempty(refresh)
          refresh(segment, reading);
        end
        if s.stopRequested
          return;
        end
        % These pauses are the pace of the measurement, not a poll of its
        % end: a segment on the wall clock lasts its span of real time, and
        % a window (s.paced) refreshes at its own rate while the segment
        % runs. Without a window, a fast run's parts never come here
        % (measure_segments reads them from one start, each readout
        % returning once its part has ended).
        wait = max(0.01, interval - toc(began));
        if ~s.virtualClock
          % The device measured on while this readout was handled.
          left = span - segment.elapsed - toc(readAt);
          if ~fast && left <= wait
            pause(max(0, left));
            waited = true;
          else
            pause(wait);
          end
        elseif s.paced
          pause(wait);
        end
        if s.stopRequested
          return;
        end
      end
    end
  end
end


function yes = plain_read(caller, ended, progress, held)
% Whether korvane_read's checks pass and it prints no progress line.
yes = held && strcmp(caller, 'korvane_start') && isempty(ended) && ~any(progress(:));
end


function yes = file_ended()
[~, ended] = kv.measure.file_notes();
yes = ~isempty(ended);
end


function text = without_start(text)
% The start text without its start=: a part's own start replaces it.
[~, first, last] = kv.device.start_text(text, 'start');
if ~isempty(first)
  text(first - numel('start='):last) = [];
end
end
