function claim(caller, restart)
%CLAIM  Makes way for a new measurement of caller (korvane_start or
%   korvane_measure), or refuses it with korvane:alreadyRunning while one
%   runs. With restart true a running korvane_start measurement is stopped
%   first, its result kept in the variable korvane_partial of the base
%   workspace, and a warning (korvane:restart) says so. A measurement that
%   ended outside the layer (a cleared module) or whose start was refused
%   is not running: it makes way, the former's last readout kept in
%   korvane_partial.
s = kv.measure.session('get');   % a kv.measure.Session
if isempty(s)
  return;
end
if ~strcmp(s.caller, 'korvane_start')
  % korvane_measure, korvane_correlate and a window's measurement forget
  % their session when they end, so one is left over only while it runs
  % (a callback calling in) or when that clean-up could not run.
  stack = dbstack();
  running = sum(strcmp({stack.name}, s.caller)) > strcmp(caller, s.caller);
  if strcmp(s.caller, 'korvane_live')
    running = s.running || s.starting;
  end
  if running
    error('korvane:alreadyRunning', ...
      ['%s: %s is measuring (started %s); wait for it to end, or press Ctrl-C to stop it, ' ...
       'before starting another measurement.'], caller, s.caller, s.started);
  end
  s.release();
  return;
end
if isempty(s.ended)
  % Whether it still runs: a cleared module or a refused start answers
  % the readout with an error.
  try
    s.read_segment();
  catch failure
    switch failure.identifier
      case 'korvane:startRefused'
        s.release();
        return;
      case {'korvane:moduleCleared', 'korvane:sessionChanged'}
        s.running = false;
        s.ended = failure.message;
        s.final = s.result_with(s.latest, true);
      otherwise
        rethrow(failure);
    end
  end
end
if ~isempty(s.ended)
  s.release();
  assignin('base', 'korvane_partial', s.final);
  kv.measure.ended_warning(s);
  return;
end
if ~restart
  error('korvane:alreadyRunning', ...
    ['%s: the measurement korvane_start started at %s is running (%.1f s so far). Stop it with ' ...
     'r = korvane_stop() first, or pass ''Restart'', true to stop it and start anew.'], ...
    caller, s.started, s.elapsed);
end
[current, lost] = s.stop_segment();
s.release();
r = s.result_with(current, true);
assignin('base', 'korvane_partial', r);
if isempty(lost)
  warning('korvane:restart', ...
    ['%s: stopped the measurement korvane_start started at %s, after %.1f s, to start anew (Restart); ' ...
     'its result is in the variable korvane_partial.'], caller, s.started, r.elapsed);
else
  warning('korvane:restart', '%s: %s Its last readout (%.1f s) is in the variable korvane_partial.', ...
    caller, lost, r.elapsed);
end
