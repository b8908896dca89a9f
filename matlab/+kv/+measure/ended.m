function r = ended(s, reason)
%ENDED  A live measurement (korvane_start) that ended outside the
%   layer, for the reason given: keeps the last successful readout as its
%   result, marked partial, in the session s (for the next korvane_read and
%   korvane_stop) and in the variable korvane_partial of the base
%   workspace, and says so in the warning korvane:moduleCleared.
s.running = false;
s.ended = reason;
s.final = s.result_with(s.latest, true);
r = s.final;
assignin('base', 'korvane_partial', r);
kv.measure.ended_warning(s);
