function failures = check_layer_read(distFolder)
%CHECK_LAYER_READ  korvane_read's result is kv.result.build's for the
%   running segment at every readout, though a readout after the first
%   only puts what it changed into the result it made then, and its count
%   rates, summed on from readout to readout, are the mean over every trace
%   window so far: every mode and kind, a channel without data, a trace with gaps, no complete window
%   yet, and a new start; a readout at the time of the last one, which
%   reuses that one's work. Then korvane_stop's result holds the same
%   segment.
failures = 0;
folder = layer_folder(distFolder);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(folder, 'virtual-correlator-messages.txt'));
% mode, kind, start text, readouts
cases = {
  'single', 'auto',  'clock=virtual step=0.25 seed=3', 12
  'single', 'cross', 'clock=virtual step=0.01 seed=4', 12             % the first readouts before any complete window
  'dual',   'auto',  'clock=virtual step=0.5 seed=5 N=2 tauD=1e-4', 8
  'dual',   'cross', 'clock=virtual step=0.5 seed=6 source=constant rate=2e5', 8
  'quad',   'auto',  'clock=virtual step=0.5 seed=7', 8
  'quad',   'cross', 'clock=virtual step=30 seed=8 source=constant rate=1e4', 3   % windows no readout held
  'single', 'auto',  'seed=9', 6                                      % the wall clock
};
device = kv.device.facts();
for n = 1:size(cases, 1)
  [mode, kind, settings, reads] = cases{n, :};
  korvane_start('Mode', mode, 'Kind', kind, 'Settings', settings, 'Progress', false);
  s = kv.measure.session('get');
  same = true;
  kept = true;
  gaps = false;
  for k = 1:reads
    saved = warning('off', 'korvane:traceGap');
    r = korvane_read();
    warning(saved);
    built = kv.result.build(s, s.latest, false, false);
    same = same && isequaln(r, built);
    % The rates and times the readouts keep adding to: those of the whole trace.
    rate = r.trace.rate;
    whole = NaN(1, 2);
    for c = 1:2
      known = rate(~isnan(rate(:, c)), c);
      if ~isempty(known)
        whole(c) = sum(known) / numel(known);
      end
    end
    fromWindows = ~isnan(whole);
    kept = kept && isequal(r.segments.countRate(fromWindows), whole(fromWindows)) && ...
      isequal(r.trace.time, (1:size(rate, 1))' * device.traceWindow);
    gaps = gaps || any(any(isnan(r.trace.rate)));
    if isempty(strfind(settings, 'clock=virtual'))
      pause(0.1);
    end
  end
  if n == 7
    % The device stopped underneath the layer: its data stay at one
    % measurement time, and a readout at the time of the last one reuses
    % that one's work, as it does between the device's publications.
    korvane('e');
    first = korvane_read();
    before = s.readouts;
    again = korvane_read();
    failures = expect(failures, again.elapsed == first.elapsed && s.readouts == before + 1 && ...
      isequaln(again, kv.result.build(s, s.latest, false, false)) && ...
      isequaln(rmfield(again, 'behindRealTime'), rmfield(first, 'behindRealTime')), ...
      sprintf('%s: a readout at the time of the last one gives its result, read anew', settings));
  end
  stopped = korvane_stop();
  what = sprintf('%s %s, %s', mode, kind, settings);
  failures = expect(failures, same && r.elapsed > 0, ...
    sprintf('%s: %d readouts, each the result kv.result.build makes of the segment (%.2f s)', what, reads, r.elapsed));
  failures = expect(failures, kept, ...
    sprintf('%s: the count rates the mean of every trace window so far, the times those of every window', what));
  failures = expect(failures, isequaln(stopped.tau, r.tau) && isequal(stopped.columns, r.columns) && ...
    stopped.elapsed >= r.elapsed && ~stopped.partial, sprintf('%s: korvane_stop ends it as usual', what));
  if n == 1
    failures = expect(failures, all(isnan(r.countRate(2))) && all(isnan(r.histogram.counts(:, 2))), ...
      sprintf('%s: the channel without data stays NaN', what));
  elseif n == 6
    failures = expect(failures, gaps, sprintf('%s: the trace holds windows no readout held', what));
  end
end
% More windows than the correlator keeps (512, from 26.8 s on): each
% readout holds the latest 512, and the trace korvane_read stitches from
% them (most readouts find no new window and skip the stitch) is the one
% kv.result.stitch makes of the same readouts of the same measurement, read
% by the bare module.
settings = 'clock=virtual step=0.02 seed=11 source=constant rate=3e4';
reads = 1420;   % 28.4 s: 541 windows
korvane_start('Settings', settings, 'Progress', false);
s = kv.measure.session('get');
same = true;
for k = 1:reads
  r = korvane_read();
  if k > reads - 40
    same = same && isequaln(r, kv.result.build(s, s.latest, false, false));
  end
end
korvane_stop();
korvane_start('Settings', settings, 'Progress', false);
windows = zeros(0, 2);
for k = 1:reads
  [~, latest, ~, ~, elapsed] = korvane;
  windows = kv.result.stitch(windows, latest, elapsed);
end
korvane_stop();
n = size(windows, 1);
failures = expect(failures, n > device.traceLength && elapsed == r.elapsed && isequaln(r.trace.rate, windows) && ...
  isequal(r.trace.time, (1:n)' * device.traceWindow) && same, ...
  sprintf('%s: %d windows, the trace the stitch makes of each readout (%.1f s)', settings, n, r.elapsed));
clear korvane
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
fprintf('%d failed\n', failures);
