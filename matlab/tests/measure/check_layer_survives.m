function failures = check_layer_survives(distFolder)
%CHECK_LAYER_SURVIVES  The measurement layer under what users do, on the
%   virtual correlator: the module cleared from memory in mid-measurement
%   (clear korvane, clear mex, clear all; on the virtual clock and on the
%   wall clock), a second start while one runs, with and without Restart,
%   and a device that falls behind real time.
failures = 0;
folder = layer_folder(distFolder);

% ---- the module cleared in mid-measurement: the last readout, said so
% (Octave's clear mex clears a variable of that name: its clear functions
% does what MATLAB's clear mex does)
clearMex = 'clear mex';
if exist('OCTAVE_VERSION', 'builtin')
  clearMex = 'clear functions';
end
cases = {
  % mode, clear command, the call after it, start text
  'single', 'clear korvane', 'read', 'clock=virtual step=0.5 seed=4'
  'single', 'clear korvane', 'stop', 'clock=virtual step=0.5 seed=4'
  'dual',   'clear korvane', 'read', 'clock=virtual step=0.5 seed=4'
  'dual',   clearMex,        'stop', 'clock=virtual step=0.5 seed=4'
  'quad',   'clear all',     'stop', 'clock=virtual step=0.5 seed=4'
  'dual',   'clear all',     'read', 'clock=virtual step=0.5 seed=4'
  'single', 'clear korvane', 'stop', 'seed=4'
  'dual',   clearMex,        'stop', 'seed=4'
};
for p = 1:size(cases, 1)
  [mode, command, after, text] = cases{p, :};
  korvane_start('Mode', mode, 'Settings', text, 'Progress', false);
  if isempty(strfind(text, 'clock=virtual'))
    pause(1.2);
  end
  last = korvane_read();
  last = korvane_read();
  evalin('base', command);   % as typed at the prompt
  evalin('base', 'clear korvane_partial');
  lastwarn('');
  if strcmp(after, 'read')
    r = korvane_read();
    [message, identifier] = lastwarn();
    again = korvane_read();
    stopped = korvane_stop();
  else
    r = korvane_stop();
    [message, identifier] = lastwarn();
    again = r;
    stopped = r;
  end
  kept = evalin('base', 'korvane_partial');
  ok = strcmp(identifier, 'korvane:moduleCleared') && ~isempty(strfind(message, 'cleared')) && ...
    ~isempty(strfind(message, 'partial')) && r.partial && last.elapsed > 0.9 && r.elapsed == last.elapsed && ...
    isequaln(r.G, last.G) && isequaln(r.trace, last.trace) && isequaln(r.histogram, last.histogram) && ...
    isequaln(again, r) && isequaln(stopped, r) && isequaln(kept, r) && ...
    strcmp(error_of(@() korvane_read()), 'korvane:notStarted');
  failures = expect(failures, ok, sprintf(['%s mode, %s, then korvane_%s: the last readout (%.2f s) ' ...
    'marked partial, in korvane_partial too, and in words: %s'], mode, command, after, last.elapsed, message));
end
% The clock of the wall: before the stop the module says it was cleared,
% so the words need no "or".
failures = expect(failures, isempty(strfind(message, ' or the correlator')), ...
  'on the wall clock the module itself says it was cleared');
% What comes after works as usual.
korvane_start('Settings', 'clock=virtual step=0.5 seed=4', 'Progress', false);
q = korvane_read();
r = korvane_stop();
failures = expect(failures, ~r.partial && r.elapsed == 0.5 && q.elapsed == 0.5, ...
  'after a cleared module a new measurement starts and stops as usual');
% korvane_start after the clear, before any read: the old measurement's
% last readout is kept, and the new one is not refused.
korvane_start('Settings', 'clock=virtual step=0.5 seed=4', 'Progress', false);
last = korvane_read();
clear korvane
evalin('base', 'clear korvane_partial');
lastwarn('');
korvane_start('Settings', 'clock=virtual step=0.25 seed=5', 'Progress', false);
[message, identifier] = lastwarn();
q = korvane_read();
korvane_stop();
kept = evalin('base', 'exist(''korvane_partial'', ''var'')') == 1 && ...
  evalin('base', 'korvane_partial.elapsed') == last.elapsed;
failures = expect(failures, strcmp(identifier, 'korvane:moduleCleared') && kept && q.elapsed == 0.25, ...
  ['korvane_start after a cleared module: starts, the old last readout in korvane_partial: ' message]);

% ---- one measurement at a time
text = 'clock=virtual step=0.5 seed=6';
korvane_start('Settings', text, 'Progress', false);
first = korvane_read();
[startRefused, startMessage] = error_of(@() korvane_start('Mode', 'dual', 'Settings', text));
[measureRefused, measureMessage] = error_of(@() korvane_measure(1, 'Settings', text, 'Progress', false));
still = korvane_read();
failures = expect(failures, strcmp(startRefused, 'korvane:alreadyRunning') && ...
  strcmp(measureRefused, 'korvane:alreadyRunning') && ~isempty(strfind(startMessage, 'Restart')) && ...
  ~isempty(strfind(startMessage, 'korvane_stop')) && isequal(size(still.G), [1120 1]) && still.elapsed > first.elapsed, ...
  ['a second korvane_start and a korvane_measure are refused, the first runs on: ' startMessage]);
evalin('base', 'clear korvane_partial');
lastwarn('');
korvane_start('Mode', 'dual', 'Settings', 'clock=virtual step=0.25 seed=7', 'Restart', true, 'Progress', false);
[message, identifier] = lastwarn();
kept = evalin('base', 'korvane_partial');
q = korvane_read();
failures = expect(failures, strcmp(identifier, 'korvane:restart') && ~isempty(strfind(message, 'stopped')) && ...
  kept.partial && kept.elapsed >= still.elapsed && strcmp(kept.settings, text) && isequal(size(q.G), [624 2]) && ...
  q.elapsed == 0.25, ['Restart stops the first (its result in korvane_partial) and starts anew: ' message]);
lastwarn('');
r = korvane_measure(1, 'Settings', 'clock=virtual step=0.5 seed=8', 'Restart', true, 'Progress', false);
[message, identifier] = lastwarn();
failures = expect(failures, strcmp(identifier, 'korvane:restart') && ~r.partial && r.elapsed == 1 && ...
  strcmp(error_of(@() korvane_read()), 'korvane:notStarted'), ...
  'korvane_measure with Restart stops the running korvane_start and measures');
r = korvane_measure(0.5, 'Settings', 'clock=virtual step=0.5 seed=8', 'Progress', false);
failures = expect(failures, ~r.partial, 'with nothing running nothing is refused');

% ---- behind real time: one thread at 100 MHz per detector cannot keep up
lastwarn('');
shown = evalc(['r = korvane_measure(0.5, ''Segments'', 1, ''Progress'', true, ''Settings'', ' ...
  '''source=constant rate=1e8 threads=1 seed=9'');']);
[message, identifier] = lastwarn();
failures = expect(failures, strcmp(identifier, 'korvane:behindRealTime') && r.behindRealTime > 0.25 && r.elapsed >= 0.48 && ...
  ~isempty(regexp(shown, '\d+\.\d s behind real time', 'once')) && ~isempty(strfind(message, 'behind real time')), ...
  sprintf(['falling behind warns, the progress line and r (%.2f s behind) say so, and the segment still ' ...
    'lasts its 0.5 s (%.2f s): %s'], r.behindRealTime, r.elapsed, strtrim(shown)));
lastwarn('');
korvane_start('Settings', 'source=constant rate=1e8 threads=1 seed=9', 'Progress', false);
pause(1);
q = korvane_read();
korvane_stop();
[message, identifier] = lastwarn();
failures = expect(failures, strcmp(identifier, 'korvane:behindRealTime') && q.behindRealTime > 0.25, ...
  sprintf('korvane_read too: %.2f s measured, %.2f s behind', q.elapsed, q.behindRealTime));
lastwarn('');
shown = evalc('r = korvane_measure(1, ''Segments'', 2, ''Progress'', true, ''Settings'', ''seed=9'');');
failures = expect(failures, ~strcmp(lastwarn(), 'korvane:behindRealTime') && r.behindRealTime < 0.25 && ...
  isempty(strfind(shown, 'behind')), sprintf('at 100 kHz it keeps up (%.3f s behind)', r.behindRealTime));
% The progress names each segment once, when it is done; the lines between
% give the time so far.
numbered = regexp(shown, 'segment (\d) of 2', 'tokens');
failures = expect(failures, numel(numbered) == 2 && isequal([numbered{:}], {'1', '2'}) && ...
  numel(strfind(shown, 'segment 1 of 2 done')) == 1, ['each segment is named once: ' strtrim(shown)]);

drop_layer_folder(folder);
fprintf('%d failed\n', failures);
