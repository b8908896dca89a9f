function r = korvane_stop()
%KORVANE_STOP  Stop the measurement that korvane_start started.
%
%   korvane_stop()
%   r = korvane_stop()
%
%   Stops the correlator and, when asked, returns the result struct of the
%   measurement as stopped (as korvane_read returns it). Without a running
%   measurement of korvane_start there is nothing to stop: it does nothing,
%   and asking for r then is an error.
%
%   When the measurement ended outside this layer before the stop (korvane
%   cleared from memory by clear korvane, clear mex or clear all; the
%   correlator set up again), korvane_stop says so (warning
%   korvane:moduleCleared) and returns the last successful readout, marked
%   partial (r.partial true), also kept in the variable korvane_partial.
%
%   See also KORVANE_START, KORVANE_READ, KORVANE_MEASURE.
s = kv.measure.session('get');
if isempty(s) || ~strcmp(s.caller, 'korvane_start')
  if nargout > 0
    error('korvane:notStarted', ...
      'korvane_stop: no measurement of korvane_start is running, so there is no result; start one with korvane_start(...).');
  end
  return;
end
if ~isempty(s.ended)
  s.release();
  result = s.final;
  kv.measure.ended_warning(s);
else
  try
    [segment, lost] = s.stop_segment();
  catch failure
    s.release();
    rethrow(failure);
  end
  s.release();
  if isempty(lost)
    result = kv.result.build(s, segment, false, false);
    kv.measure.check_histogram(result);
  else
    result = kv.measure.ended(s, lost);
  end
end
if nargout > 0
  r = result;
end
