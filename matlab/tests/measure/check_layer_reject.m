function failures = check_layer_reject(layerFolder, stubFolder)
%CHECK_LAYER_REJECT  Averaging with rejection, on a stand-in module whose
%   segments are known: one with a burst in its trace, one whose count rate
%   departs from the others by 5 % (3.6 shot-noise deviations of a window,
%   so no window of it is a burst), the rest alike. Reject leaves out just
%   those two from G, Gsem, the histogram and the count rates; without it
%   every segment counts.
global KORVANE_STUB_BURST KORVANE_STUB_BRIGHT
failures = 0;
addpath(layerFolder);
addpath(stubFolder);   % the stand-in korvane comes first on the path
cases = {
  % burst in, bright, Reject, valid
  3, [], true,  logical([1 1 0 1 1 1])
  3, 5,  true,  logical([1 1 0 1 0 1])
  3, 5,  false, true(1, 6)
  [], [], true, true(1, 6)
};
for p = 1:size(cases, 1)
  clear korvane   % the stand-in numbers its measurements from 1 again
  KORVANE_STUB_BURST = cases{p, 1};
  KORVANE_STUB_BRIGHT = cases{p, 2};
  lastwarn('');
  r = korvane_measure(12, 'Segments', 6, 'Reject', cases{p, 3}, 'Settings', 'clock=virtual', 'Progress', false);
  [message, identifier] = lastwarn();
  kept = find(cases{p, 4});
  stack = reshape([r.segments(kept).G], 1120, 1, numel(kept));
  % r.countRate: all the photons the kept segments' histograms counted,
  % over their time.
  photons = (0:2047) * r.histogram.counts(:, 1);
  early = r.tau > 1e-6 & r.tau < 1e-5;
  % G normalised over the whole measurement: sum(T G I^2) sum(T) / sum(T I)^2
  % with each kept segment's time T and rate I (its photons over its time);
  % with nearly equal rates its jackknife error is their standard error.
  T = [r.segments(kept).elapsed];
  I = zeros(1, numel(kept));
  for n = 1:numel(kept)
    I(n) = (0:2047) * r.segments(kept(n)).histogram(:, 1) / T(n);
  end
  expected = reshape(stack, 1120, numel(kept)) * (T .* I .^ 2)' * sum(T) / sum(T .* I) ^ 2;
  ok = isequal(r.valid, cases{p, 4}) && max(abs(r.G - expected)) < 1e-9;
  if max(I) / min(I) < 1.06
    ok = ok && max(abs(r.Gsem - std(stack, 0, 3) / sqrt(numel(kept)))) < 2e-3;
  end
  ok = ok && ...
    abs(r.countRate(1) - photons / sum([r.segments(kept).elapsed])) < 1e-9 * r.countRate(1) && ...
    sum(r.histogram.counts(:, 1)) == round(numel(kept) * r.segments(1).elapsed / r.binTime) && numel(r.trace.time) == 6 * 38;
  if any(~cases{p, 4})
    ok = ok && strcmp(identifier, 'korvane:segmentRejected') && abs(mean(r.G(early)) - 1.5) < 0.05;
  end
  failures = expect(failures, ok, sprintf('burst in %s, 5%% brighter %s, Reject %d: kept %s, G-1 at 1-10 us %.3f (%s)', ...
    mat2str(cases{p, 1}), mat2str(cases{p, 2}), cases{p, 3}, mat2str(find(r.valid)), mean(r.G(early)) - 1, message));
end
% The stand-in, like the vendor's library, writes no message file: when its
% readout fails, a refusal that the virtual correlator left there at an
% earlier start must not be given as the reason.
global KORVANE_STUB_UNREADABLE
messages = [tempname() '-messages.txt'];
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', messages);
stale = fopen(messages, 'w');
fprintf(stale, 'virtual correlator: nothing started: a note of an earlier start\n');
fclose(stale);
clear korvane
KORVANE_STUB_UNREADABLE = true;
[identifier, message] = error_of(@() korvane_measure(1, 'Settings', 'clock=virtual', 'Progress', false));
KORVANE_STUB_UNREADABLE = false;
evalin('base', 'clear korvane_partial');
failures = expect(failures, ~strcmp(identifier, 'korvane:startRefused') && ...
  ~isempty(strfind(message, 'Could not read the correlator state.')), ...
  sprintf('a failing readout gives its own message, not a refusal an earlier start left behind (%s: %s)', ...
    identifier, message));
if exist(messages, 'file') == 2
  delete(messages);
end
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');
clear korvane
clear global KORVANE_STUB_BURST KORVANE_STUB_BRIGHT KORVANE_STUB_UNREADABLE
rmpath(stubFolder);
rmpath(layerFolder);
fprintf('%d failed\n', failures);
