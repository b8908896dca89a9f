function [s, segment, rates, r] = readout(s, stopped)
%READOUT  Reads the running measurement of session s once.
%   Returns the session with the segment's trace windows grown, and the
%   segment as it stands: its G (NaN at lags not reached), count rates,
%   elapsed time, trace, histogram and settings text. s.latest keeps that
%   segment, so that a measurement that ends outside the layer still has
%   its last readout. rates are the segment's count rates as
%   kv.measure.segment_rates(segment, s.binTime) gives them (from the
%   histogram where it can), for the result of the readout. r is the
%   result of the segment alone (s.run_result's) when the session keeps
%   one (s.runResult, made at korvane_read's first readout of a start):
%   the readout puts what it changed into it. [] when it keeps none.
%   With stopped true (the readout after a stop) a measurement time below
%   the last readout's means the measurement is gone: the module was
%   cleared and the stop set up a fresh correlator, or it was set up again
%   outside the layer. That raises korvane:moduleCleared, as does a module
%   that is not initialized (a cleared module, at a readout).
%   This runs at every readout of a live measurement, several thousand a
%   second when a script reads as fast as it can: the session's facts are
%   worked out once a segment, and the state the readouts grow is one
%   struct (s.live), read and set once.
try
  [G, latest, counts, tau, elapsed] = korvane;
catch failure
  said = kv.device.module_error(failure);
  if strcmp(said, 'notInitialized')
    error('korvane:moduleCleared', ...
      ['korvane was cleared from memory (clear korvane, clear mex or clear all) while it measured, ' ...
       'which released the correlator and ended the measurement.']);
  end
  reason = kv.device.messages('refusal');
  if isempty(reason)
    unreadable = kv.device.messages('problem');
    if strcmp(said, 'readoutFailed') && ~isempty(unreadable)
      error('korvane:startRefused', ...
        ['The correlator started nothing (%s), and the virtual correlator''s reason cannot be read: ' ...
         '%s.'], failure.message, unreadable);
    end
    rethrow(failure);
  end
  error('korvane:startRefused', ...
    ['The virtual correlator started nothing: %s. Correct the Settings text; ' ...
     'its keys and ranges are listed in the virtual correlator''s README.txt.'], reason);
end
% The state the readouts grow is the struct s.live, read once and set once.
live = s.live;
live.readouts = live.readouts + 1;
if nargin > 1 && stopped && elapsed < live.elapsed
  s.live = live;
  error('korvane:moduleCleared', ...
    ['The measurement ended before it was stopped: its time went back from %.2f s to %.2f s. korvane was ' ...
     'cleared from memory (clear korvane, clear mex or clear all), which released the correlator, or the ' ...
     'correlator was set up again outside this layer.'], live.elapsed, elapsed);
end
facts = live.facts;
if isempty(facts)
  facts = segment_facts(s, tau);
  live.facts = facts;
end
% A replay that ended early is told once, at the first readout that sees it.
% Only a replayed file ends early: other starts leave the notes unread.
if facts.replaying
  ended = kv.device.messages('replay');
  if ~isempty(ended) && ~strcmp(s.replayEnded, ended)
    s.replayEnded = ended;
    s.live = live;
    warning('korvane:replayEnded', ...
      ['The replay of the photon file ended early: %s. The measurement stays at %.3f s, the last ' ...
       'record replayed; the file was cut short or damaged. Replay an intact copy of the file.'], ended, elapsed);
  end
end
[lagCount, columnCount, ~] = size(G);   % (one call, not two; the third output keeps size(G, 2))
if lagCount ~= facts.rows || columnCount ~= facts.columns
  s.live = live;
  error('korvane:sessionChanged', ...
    ['The correlator now returns %dx%d correlations, not the %dx%d of this measurement: ' ...
     'it was set up again outside this layer. Start again with korvane_start or korvane_measure.'], ...
    lagCount, columnCount, facts.rows, facts.columns);
end
% The device's data are those of its measurement time: a readout at the
% time of the last one (a script reading faster than the device publishes,
% every 2 ms on the virtual correlator; a stopped measurement) holds the
% same data, and its segment is the last one.
same = elapsed == live.latestElapsed;
grown = false;
if ~same
  % New windows: while the correlator holds fewer than it keeps, the
  % readout holds every window so far, so one of the same count adds none.
  % Once it holds all it keeps, a readout whose time counts no window
  % beyond those kept and whose windows are the last ones kept, to the
  % bit, adds none either (kv.result.stitch's first test, without the
  % call); the stitch finds the others.
  held = size(latest, 1);
  grown = held ~= live.keptRows || held >= facts.traceLength;
  if held == facts.traceLength
    keptRows = live.keptRows;
    if keptRows >= held && floor(elapsed / facts.traceWindow) == keptRows
      tail = live.windows(keptRows - held + 1:keptRows, :);
      grown = ~all(all(tail == latest | isnan(tail) & isnan(latest)));
    end
  end
end
if grown
  kept = live.traceKept;
  [windows, restarted, missing] = kv.result.stitch(live.windows, latest, elapsed);
  % Each channel's mean over its complete trace windows (NaN without any).
  % The sums go on from the last readout's (live.traceKept), which a trace
  % that only grows leaves as they were: each readout adds its new windows,
  % in order, so the sum is the one over all windows, and a readout's cost
  % does not grow with the measurement's length.
  n = size(windows, 1);
  if restarted || n < kept.rows
    kept = struct('rows', 0, 'sums', [0 0], 'counts', [0 0], 'time', zeros(0, 1));   % the trace began again
  end
  if n > kept.rows
    fresh = windows(kept.rows + 1:n, :);
    missingWindow = isnan(fresh);
    fresh(missingWindow) = 0;
    kept.sums = sum([kept.sums; fresh], 1);
    kept.counts = kept.counts + sum(~missingWindow, 1);
    kept.time = [kept.time; s.offset + (kept.rows + 1:n)' * facts.traceWindow];
    kept.rows = n;
  end
  live.windows = windows;
  live.traceKept = kept;
  live.keptRows = kept.rows;
  live.trace = struct('time', kept.time, 'rate', windows);
  rate = kept.sums ./ kept.counts;
  rate(kept.counts == 0) = NaN;
  live.traceRate = rate;
  live.withoutWindow = find(kept.counts == 0);
  if restarted
    s.live = live;
    warning('korvane:restarted', ...
      'The measurement was started anew outside this layer; its trace begins again. Use korvane_start to start measurements.');
  end
  if missing > 0
    s.live = live;
    W = facts.traceWindow;
    warning('korvane:traceGap', ...
      ['%d trace windows (%.1f s) were not read: the correlator keeps the latest %d windows ' ...
       '(%.1f s); read it more often. They are NaN in the trace.'], missing, missing * W, ...
      facts.traceLength, facts.traceLength * W);
  end
end
live.elapsed = elapsed;
started = live.wallStart;   % [] unless a segment runs on the wall clock
% A replay that ended stays at its last record: it falls behind nothing.
if isempty(started) || (facts.replaying && ~isempty(s.replayEnded))
  behind = live.behind;
else
  behind = toc(started) - elapsed;
  if ~(behind > 0)   % (max(0, behind) without the call)
    behind = 0;
  end
  live.behind = behind;
  if behind > 0.25 && kv.measure.behind(behind, elapsed) && ~s.warnedBehind   % the first test saves a call
    s.warnedBehind = true;
    s.live = live;
    warning('korvane:behindRealTime', ...
      ['The correlator has fallen behind real time: %.1f s measured in %.1f s of wall-clock time. ' ...
       'The virtual correlator cannot keep up with this count rate on this machine (or the machine is ' ...
       'busy); the data hold the time measured, so the measurement takes longer. Lower the rate, or ' ...
       'leave the machine more idle.'], elapsed, elapsed + behind);
  end
end
r = live.runResult;
if same
  segment = live.latest;
  rates = live.latestRates;
  s.live = live;
  if ~isempty(r)
    r.behindRealTime = facts.behindDone + behind;
  end
  return;
end
G(elapsed * (1 + 1e-6) < facts.reach, :) = NaN;   % the lags not reached (kv.measure.reached)

% The bins each channel's histogram counted: NaN for a channel without data
% (the histogram holds no NaN otherwise, nor anything below 0).
binsCounted = sum(counts, 1);
countRate = live.traceRate;
for c = live.withoutWindow
  if binsCounted(c) > 0
    % No complete trace window yet: the histogram counts every bin so far.
    countRate(c) = sum(facts.entries .* counts(:, c)) / (binsCounted(c) * facts.binTime);
  end
end
% All the photons over the time where the histogram has them (as
% kv.measure.segment_rates works them out: a histogram with data, its last
% entry empty), else the trace's mean.
rates = countRate;
[entries, channels, ~] = size(counts);
if facts.fromHistogram && entries == facts.histogramBins && channels == 2
  fromHistogram = (facts.bins * counts) ./ (binsCounted * facts.binTime);
  usable = binsCounted > 0 & binsCounted < Inf & counts(facts.histogramBins, :) == 0;
  rates(usable) = fromHistogram(usable);
end
% A column of a detector without photons has no G: the module gives 0 for
% its sums of zeros.
if ~all(rates)
  noG = rates(facts.direct) == 0 | rates(facts.delayed) == 0;
  G(:, noG) = NaN;
end
segmentTrace = live.trace;
segment = struct('G', G, 'countRate', countRate, 'elapsed', elapsed, 'trace', segmentTrace, 'histogram', counts, ...
  'settings', facts.settings);
live.latest = segment;
live.latestRates = rates;
live.latestElapsed = elapsed;
if ~isempty(r)
  % The result of the segment alone that korvane_read's first readout of
  % the start made (s.run_result): what this readout changed goes into it,
  % the way kv.result.build puts it in.
  r.G = G;
  r.trace = segmentTrace;
  r.elapsed = elapsed;
  if elapsed > 0
    weighted = (elapsed * rates) / elapsed;   % the mean over the segments, weighted by their times
  else
    weighted = rates;
  end
  % A channel that carries no data stays NaN in the trace and the
  % histogram: one without a trace window whose histogram holds a NaN
  % (its sum is NaN: the histogram holds nothing below 0).
  for c = live.withoutWindow
    if isnan(binsCounted(c))
      counts(:, c) = NaN;
      weighted(c) = NaN;
    end
  end
  r.histogram.counts = counts;
  r.countRate = weighted;
  r.segments = segment;
  r.behindRealTime = facts.behindDone + behind;
  live.runResult = r;
end
s.live = live;


function facts = segment_facts(s, tau)
% What every readout of the running segment takes from the session and the
% device, worked out at its first readout; the lag axis and the times the
% lags are reached at once a measurement, from its first readout.
if isempty(s.reach)
  s.tau = tau(:);
  s.reach = kv.measure.reach(tau);
end
device = kv.device.facts();
row = kv.device.mode_of(s.mode);
pairs = row.channels.(s.kind);
binTime = s.binTime;
facts = struct('reach', s.reach, 'rows', numel(s.reach), 'columns', numel(s.columns), ...
  'direct', pairs(:, 1)', 'delayed', pairs(:, 2)', 'binTime', binTime, ...
  'fromHistogram', isnumeric(binTime) && isscalar(binTime) && binTime > 0, ...
  'settings', s.segmentSettings, 'replaying', s.replaying, 'traceWindow', device.traceWindow, 'traceLength', device.traceLength, ...
  'histogramBins', device.histogramBins, 'bins', 0:device.histogramBins - 1, ...
  'entries', (0:device.histogramBins - 1)', 'behindDone', s.behindDone);
