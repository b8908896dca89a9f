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
%   See also KORVANE_START, KORVANE_READ, KORVANE_MEASURE.
s = measure_session('get');
if isempty(s) || ~strcmp(s.caller, 'korvane_start')
  if nargout > 0
    error('korvane:notStarted', ...
      'korvane_stop: no measurement of korvane_start is running, so there is no result; start one with korvane_start(...).');
  end
  return;
end
korvane('e');
measure_session('clear');
if nargout > 0
  s.running = false;
  [s, segment] = measure_readout(s);
  r = measure_result(s, segment, false, false);
  measure_check_histogram(r);
end
