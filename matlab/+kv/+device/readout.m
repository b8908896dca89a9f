function [s, segment] = readout(s, stopped)
%READOUT  Reads the running measurement of session s once.
%   Returns the session with the segment's trace windows grown, and the
%   segment as it stands: its G (NaN at lags not reached), count rates,
%   elapsed time, trace, histogram and settings text. s.latest keeps that
%   segment, so that a measurement that ends outside the layer still has
%   its last readout.
%   With stopped true (the readout after a stop) a measurement time below
%   the last readout's means the measurement is gone: the module was
%   cleared and the stop set up a fresh correlator, or it was set up again
%   outside the layer. That raises korvane:moduleCleared, as does a module
%   that is not initialized (a cleared module, at a readout).
persistent W traceLength bins
if nargin < 2
  stopped = false;
end
try
  [G, latest, counts, tau, elapsed] = korvane;
  s.readouts = s.readouts + 1;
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
if stopped && elapsed < s.elapsed
  error('korvane:moduleCleared', ...
    ['The measurement ended before it was stopped: its time went back from %.2f s to %.2f s. korvane was ' ...
     'cleared from memory (clear korvane, clear mex or clear all), which released the correlator, or the ' ...
     'correlator was set up again outside this layer.'], s.elapsed, elapsed);
end
% A replay that ended early is told once, at the first readout that sees it.
% Only a replayed file ends early: other starts leave the notes unread.
if s.replaying
  ended = kv.device.messages('replay');
  if ~isempty(ended) && ~strcmp(s.replayEnded, ended)
    s.replayEnded = ended;
    warning('korvane:replayEnded', ...
      ['The replay of the photon file ended early: %s. The measurement stays at %.3f s, the last ' ...
       'record replayed; the file was cut short or damaged. Replay an intact copy of the file.'], ended, elapsed);
  end
end
limits = s.reach;
if isempty(limits)
  s.tau = tau(:);
  limits = kv.measure.reach(tau);
  s.reach = limits;
end
rows = numel(limits);
columns = numel(s.columns);
if size(G, 1) ~= rows || size(G, 2) ~= columns
  error('korvane:sessionChanged', ...
    ['The correlator now returns %dx%d correlations, not the %dx%d of this measurement: ' ...
     'it was set up again outside this layer. Start again with korvane_start or korvane_measure.'], ...
    size(G, 1), size(G, 2), rows, columns);
end
if isempty(W)
  device = kv.device.facts();
  W = device.traceWindow;
  traceLength = device.traceLength;
  bins = (0:device.histogramBins - 1)';
end
[windows, restarted, missing] = kv.result.stitch(s.windows, latest, elapsed);
s.windows = windows;
if restarted
  warning('korvane:restarted', ...
    'The measurement was started anew outside this layer; its trace begins again. Use korvane_start to start measurements.');
end
if missing > 0
  warning('korvane:traceGap', ...
    ['%d trace windows (%.1f s) were not read: the correlator keeps the latest %d windows ' ...
     '(%.1f s); read it more often. They are NaN in the trace.'], missing, missing * W, ...
    traceLength, traceLength * W);
end
s.elapsed = elapsed;
started = s.wallStart;   % [] unless a segment runs on the wall clock
% A replay that ended stays at its last record: it falls behind nothing.
if ~isempty(started) && isempty(s.replayEnded)
  behind = max(0, toc(started) - elapsed);
  s.behind = behind;
  if behind > 0.25 && kv.measure.behind(behind, elapsed) && ~s.warnedBehind   % the first test saves a call
    s.warnedBehind = true;
    warning('korvane:behindRealTime', ...
      ['The correlator has fallen behind real time: %.1f s measured in %.1f s of wall-clock time. ' ...
       'The virtual correlator cannot keep up with this count rate on this machine (or the machine is ' ...
       'busy); the data hold the time measured, so the measurement takes longer. Lower the rate, or ' ...
       'leave the machine more idle.'], elapsed, elapsed + behind);
  end
end
G(elapsed * (1 + 1e-6) < limits, :) = NaN;   % the lags not reached (kv.measure.reached)

% Each channel's mean over its complete trace windows (NaN without any).
% The sums go on from the last readout's (s.traceKept), which a trace that
% only grows leaves as they were: each readout adds its new windows, in
% order, so the sum is the one over all windows, and a readout's cost does
% not grow with the measurement's length.
n = size(windows, 1);
kept = s.traceKept;
if restarted || n < kept.rows
  kept = struct('rows', 0, 'sums', [0 0], 'counts', [0 0], 'time', zeros(0, 1));
  s.traceKept = kept;   % the trace began again
end
if n > kept.rows
  fresh = windows(kept.rows + 1:n, :);
  missingWindow = isnan(fresh);
  fresh(missingWindow) = 0;
  kept.sums = sum([kept.sums; fresh], 1);
  kept.counts = kept.counts + sum(~missingWindow, 1);
  kept.time = [kept.time; s.offset + (kept.rows + 1:n)' * W];
  kept.rows = n;
  s.traceKept = kept;
end
sums = kept.sums;
held = kept.counts;
times = kept.time;
countRate = sums ./ held;
for c = find(held == 0)
  countRate(c) = NaN;
  if ~any(isnan(counts(:, c))) && sum(counts(:, c)) > 0
    % No complete trace window yet: the histogram counts every bin so far.
    countRate(c) = sum(bins .* counts(:, c)) / (sum(counts(:, c)) * s.binTime);
  end
end
segment = struct('G', G, 'countRate', countRate, 'elapsed', elapsed, ...
  'trace', struct('time', times, 'rate', windows), 'histogram', counts, ...
  'settings', s.segmentSettings);
% A column of a detector without photons has no G: the module gives 0 for
% its sums of zeros.
rates = kv.measure.segment_rates(segment, s.binTime);
row = kv.device.mode_of(s.mode);
pairs = row.channels.(s.kind);
for c = 1:numel(s.columns)
  if rates(pairs(c, 1)) == 0 || rates(pairs(c, 2)) == 0
    segment.G(:, c) = NaN;
  end
end
s.latest = segment;
