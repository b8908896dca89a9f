function ended_warning(s)
%ENDED_WARNING  The warning korvane:moduleCleared of a session
%   that ended outside the layer: why, and what its result holds.
if s.final.elapsed > 0
  kept = sprintf(['The result is the last readout, at %.1f s, marked partial (r.partial); it is also ' ...
    'in the variable korvane_partial.'], s.final.elapsed);
else
  kept = 'Nothing had been read before, so the result is empty (r.partial).';
end
warning('korvane:moduleCleared', '%s %s Start again with korvane_start or korvane_measure.', s.ended, kept);
