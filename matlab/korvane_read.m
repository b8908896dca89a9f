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
%   See also KORVANE_START, KORVANE_STOP, KORVANE_MEASURE.
s = measure_session('get');
if isempty(s) || ~strcmp(s.caller, 'korvane_start')
  error('korvane:notStarted', ...
    'korvane_read: no measurement of korvane_start is running; start one with korvane_start(...) first.');
end
[s, segment] = measure_readout(s);
measure_session('set', s);
s = measure_progress(s, segment, 1, 1, false);
measure_session('set', s);
r = measure_result(s, segment, false, false);
