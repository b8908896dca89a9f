function lag = instrument_lag(gaps, syncPeriod)
%INSTRUMENT_LAG  The lag below which a recorded file's G shows the
%   instrument more than the sample: 10 times the larger of the shortest gap
%   between photons (on either detector or between the two: the dead time
%   of the detectors and of the timing electronics, which afterpulsing
%   follows) and the sync period of a T3 recording (the laser's pulses).
%   0 when neither is known.
known = [gaps(:)' syncPeriod];
known = known(isfinite(known) & known > 0);
lag = 0;
if ~isempty(known)
  lag = 10 * max(known);
end
