function r = korvane_read()
%KORVANE_READ  Read the measurement that korvane_start started, while it runs.
%
%   r = korvane_read()
%
%   Reads the correlator once and returns the result struct of
%   korvane_measure for the measurement so far: G with NaN at the lags not
%   reached yet, the trace of every window since the start (stitched across
%   readouts without gaps or repeats, as long as readouts are less than
%   26.8 s apart), the histogram, the count rates and the elapsed time. It
%   is one segment, so Gsem is NaN. After korvane_stop, korvane_read refuses:
%   the result is what korvane_stop returned.
%
%   When the measurement ended outside this layer (korvane cleared from
%   memory by clear korvane, clear mex or clear all; the correlator set up
%   again by a korvane(...) call), korvane_read warns with
%   korvane:moduleCleared and returns the last successful readout, marked
%   partial (r.partial true), until korvane_stop.
%
%   See also KORVANE_START, KORVANE_STOP, KORVANE_MEASURE.
% A script may read thousands of times a second: the session of the last
% call, while one property says it is still the one the layer runs and the
% checks below have nothing to say (s.plainRead), saves asking for it.
persistent last
s = last;
plain = ~isempty(s) && s.plainRead;
if ~plain
  s = kv.measure.session();
  plain = ~isempty(s) && s.plainRead;
  last = [];
  if plain
    last = s;
  end
end
if ~plain
  if isempty(s) || ~strcmp(s.caller, 'korvane_start')
    error('korvane:notStarted', ...
      'korvane_read: no measurement of korvane_start is running; start one with korvane_start(...) first.');
  end
  if ~isempty(s.ended)
    r = s.final;
    kv.measure.ended_warning(s);
    return;
  end
end
try
  [~, segment, rates, r] = kv.device.readout(s);
catch failure
  switch failure.identifier
    case {'korvane:moduleCleared', 'korvane:sessionChanged'}
      r = kv.measure.ended(s, failure.message);
      return;
    case 'korvane:startRefused'
      s.release();   % nothing was started, so nothing runs
  end
  rethrow(failure);
end
if ~plain && s.progress
  s.show_progress(segment, 1, false);
end
if isempty(r)   % the start's first readout: the result is built
  r = s.run_result(segment, rates);
end
