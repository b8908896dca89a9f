function [s, segment, lost] = stop(s)
%STOP  Stops the running measurement of session s and reads it as
%   stopped. When the measurement had already ended outside the layer (the
%   module cleared, the correlator set up again), segment is the last
%   successful readout (s.latest, [] when there was none) and lost says
%   what happened; otherwise lost is ''.
%   On the wall clock the module is read before the stop: in a module that
%   was cleared, the stop would set up a fresh correlator, and only this
%   readout can tell a cleared module from one set up again. With a
%   virtual clock every readout adds measurement time, so there the
%   readout after the stop has to tell.
lost = '';
segment = [];
try
  if s.running && ~s.virtualClock
    s = kv.device.readout(s);
  end
  korvane('e');
  s.running = false;
  [s, segment] = kv.device.readout(s, true);
catch failure
  if ~any(strcmp(failure.identifier, {'korvane:moduleCleared', 'korvane:sessionChanged'}))
    rethrow(failure);
  end
  s.running = false;
  segment = s.latest;
  lost = failure.message;
end
