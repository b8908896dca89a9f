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
if nargin < 2
  stopped = false;
end
try
  [G, latest, counts, tau, elapsed] = korvane;
catch failure
  if ~isempty(strfind(failure.message, 'The correlator is not initialized.'))
    error('korvane:moduleCleared', ...
      ['korvane was cleared from memory (clear korvane, clear mex or clear all) while it measured, ' ...
       'which released the correlator and ended the measurement.']);
  end
  reason = kv.device.messages('refusal');
  if isempty(reason)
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
ended = kv.device.messages('replay');
if ~isempty(ended) && ~(isfield(s, 'replayEnded') && strcmp(s.replayEnded, ended))
  s.replayEnded = ended;
  warning('korvane:replayEnded', ...
    ['The replay of the photon file ended early: %s. The measurement stays at %.3f s, the last ' ...
     'record replayed; the file was cut short or damaged. Replay an intact copy of the file.'], ended, elapsed);
end
if isempty(s.tau)
  s.tau = tau(:);
end
expected = [numel(s.tau) numel(s.columns)];
if ~isequal(size(G), expected)
  error('korvane:sessionChanged', ...
    ['The correlator now returns %dx%d correlations, not the %dx%d of this measurement: ' ...
     'it was set up again outside this layer. Start again with korvane_start or korvane_measure.'], ...
    size(G, 1), size(G, 2), expected(1), expected(2));
end
device = kv.device.facts();
W = device.traceWindow;
[s.windows, restarted, missing] = kv.result.stitch(s.windows, latest, elapsed);
if restarted
  warning('korvane:restarted', ...
    'The measurement was started anew outside this layer; its trace begins again. Use korvane_start to start measurements.');
end
if missing > 0
  warning('korvane:traceGap', ...
    ['%d trace windows (%.1f s) were not read: the correlator keeps the latest %d windows ' ...
     '(%.1f s); read it more often. They are NaN in the trace.'], missing, missing * W, ...
    device.traceLength, device.traceLength * W);
end
s.elapsed = elapsed;
if s.running && ~s.virtualClock && ~isempty(s.wallStart)
  s.behind = max(0, toc(s.wallStart) - elapsed);
  if kv.measure.behind(s.behind, elapsed) && ~s.warnedBehind
    s.warnedBehind = true;
    warning('korvane:behindRealTime', ...
      ['The correlator has fallen behind real time: %.1f s measured in %.1f s of wall-clock time. ' ...
       'The virtual correlator cannot keep up with this count rate on this machine (or the machine is ' ...
       'busy); the data hold the time measured, so the measurement takes longer. Lower the rate, or ' ...
       'leave the machine more idle.'], elapsed, elapsed + s.behind);
  end
end
G(~kv.measure.reached(tau, elapsed), :) = NaN;

n = size(s.windows, 1);
segment.G = G;
segment.countRate = NaN(1, 2);
for c = 1:2
  known = s.windows(~isnan(s.windows(:, c)), c);
  if ~isempty(known)
    segment.countRate(c) = mean(known);
  elseif ~any(isnan(counts(:, c))) && sum(counts(:, c)) > 0
    % No complete trace window yet: the histogram counts every bin so far.
    segment.countRate(c) = sum((0:device.histogramBins - 1)' .* counts(:, c)) / (sum(counts(:, c)) * s.binTime);
  end
end
segment.elapsed = elapsed;
segment.trace.time = s.offset + (1:n)' * W;
segment.trace.rate = s.windows;
segment.histogram = counts;
segment.settings = s.segmentSettings;
s.latest = segment;
