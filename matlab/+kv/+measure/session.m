function value = session(action, value)
%SESSION  The one measurement the layer is running, between calls.
%   s = kv.measure.session('get') returns it, a kv.measure.Session ([] when
%   none runs), as does s = kv.measure.session() (korvane_read's, at every
%   readout); kv.measure.session('set', s) makes s the one;
%   kv.measure.session('clear') forgets it. korvane_start/korvane_read/
%   korvane_stop share it, a new measurement asks it whether one runs
%   (kv.device.claim), and the clean-up of an interrupted korvane_measure
%   finds the segments measured so far here. While it holds a measurement
%   this function stays locked in memory, so that clear all or clear
%   functions in mid-measurement cannot lose what was read: the next call
%   of the layer finds it and says what happened.
persistent session
if nargin == 0
  value = session;
  return;
end
switch action
  case 'get'
    value = session;
  case 'set'
    if ~isempty(session)
      session.held = false;   % (korvane_read may keep it between calls: it is not the one any more)
    end
    session = value;
    session.held = true;
    if ~mislocked()
      mlock();
    end
  case 'clear'
    if ~isempty(session)
      session.held = false;
    end
    session = [];
    value = [];
    if mislocked()
      munlock();
    end
end
