function value = measure_session(action, value)
%MEASURE_SESSION  The one measurement the layer is running, between calls.
%   s = measure_session('get') returns it ([] when none runs);
%   measure_session('set', s) keeps s; measure_session('clear') forgets it.
%   korvane_start/korvane_read/korvane_stop share it, and the clean-up of an
%   interrupted korvane_measure finds the segments measured so far here.
persistent session
switch action
  case 'get'
    value = session;
  case 'set'
    session = value;
  case 'clear'
    session = [];
    value = [];
end
