function r = measure_ended(s, reason)
%MEASURE_ENDED  A live measurement (korvane_start) that ended outside the
%   layer, for the reason given: keeps the last successful readout as its
%   result, marked partial, in the session (for the next korvane_read and
%   korvane_stop) and in the variable korvane_partial of the base
%   workspace, and says so in the warning korvane:moduleCleared.
s.running = false;
s.ended = reason;
s.final = measure_partial(s, s.latest);
measure_session('set', s);
r = s.final;
assignin('base', 'korvane_partial', r);
measure_ended_warning(s);
