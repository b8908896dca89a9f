function failures = check_whole_segments(distFolder)
%CHECK_WHOLE_SEGMENTS  A measurement's whole time counts, on the virtual
%   correlator: r.countRate is all the photons over all the time (not the
%   complete trace windows' alone); Reject looks at the time after each
%   segment's last complete window too (an aggregate there was kept) and
%   keeps its bound when aggregates fill more than 1 % of the windows (the
%   99th percentile became their height); segments shorter than the
%   virtual clock's step are refused (they ran for the step).
failures = 0;
folder = layer_folder(distFolder);
warning('off', 'korvane:segmentRejected');
W = 2^22 / 80e6;

% All the photons over all the time, with segments of 9.5 windows.
for mode = {'single', 'dual'}
  r = korvane_measure(5, 'Mode', mode{1}, 'Segments', 10, 'Settings', 'N=1 clock=virtual step=0.5 seed=4100', ...
    'Progress', false);
  channels = 1 + strcmp(mode{1}, 'dual');
  photons = (0:2047) * r.histogram.counts(:, 1:channels);
  time = sum(r.histogram.counts(:, 1)) * r.binTime;
  failures = expect(failures, max(abs(r.countRate(1:channels) ./ (photons / time) - 1)) < 1e-9 && ...
    abs(time - r.elapsed) < 1e-6, ...
    sprintf('%s mode: countRate %s counts/s, the photons over the time %s', mode{1}, ...
    mat2str(r.countRate(1:channels), 7), mat2str(photons / time, 7)));
end

% An aggregate 100 molecules bright for 1 ms, in a complete window of
% segment 11 (at 5.25 s) and after its last complete window (at 5.485 s:
% its photons in the histogram alone).
r = korvane_measure(10, 'Segments', 20, 'Reject', true, 'Settings', 'N=1 clock=virtual step=0.5 seed=4200', ...
  'Progress', false);
extra = round(100 * 45000 * 1e-3);
inWindow = r.segments;
inWindow(11).trace.rate(5, 1) = inWindow(11).trace.rate(5, 1) + extra / W;
inWindow(11).histogram(1:2, 1) = inWindow(11).histogram(1:2, 1) + [-extra; extra];
late = r.segments;
late(11).histogram(1:2, 1) = late(11).histogram(1:2, 1) + [-extra; extra];
cases = {'clean', r.segments, true(1, 20); 'in a window', inWindow, [true(1, 10) false true(1, 9)];
  'after the last window', late, [true(1, 10) false true(1, 9)]};
for n = 1:size(cases, 1)
  [valid, message] = reject_of(cases{n, 2}, r.binTime);
  failures = expect(failures, isequal(valid, cases{n, 3}), sprintf('an aggregate %s: kept %s %s', cases{n, 1}, ...
    mat2str(find(valid)), message));
end

% Aggregates in 2.6 % of the windows (0.5 a second), 150-190 kHz above a
% sample of N = 10 at 460 kHz.
r = korvane_measure(50, 'Segments', 100, 'Reject', true, 'Settings', 'N=10 clock=virtual step=0.5 seed=4300', ...
  'Progress', false);
rand('state', 4300);
segments = r.segments;
hit = false(1, 100);
for k = 1:100
  for w = 1:size(segments(k).trace.rate, 1)
    if rand() < 0.026
      segments(k).trace.rate(w, 1) = segments(k).trace.rate(w, 1) + 150e3 + 40e3 * rand();
      hit(k) = true;
    end
  end
end
[valid, message] = reject_of(segments, r.binTime);
failures = expect(failures, all(r.valid) && sum(~valid & hit) >= 0.6 * sum(hit) && ~any(~valid & ~hit), ...
  sprintf('aggregates in 2.6 %% of the windows at N = 10: %d of the %d segments with them caught, %d others left out %s', ...
  sum(~valid & hit), sum(hit), sum(~valid & ~hit), message));

% Segments shorter than the virtual clock's step.
[identifier, message] = error_of(@() korvane_measure(1, 'Segments', 100, 'Settings', 'clock=virtual step=0.5', ...
  'Progress', false));
failures = expect(failures, strcmp(identifier, 'korvane:badSegments') && ~isempty(strfind(message, 'at most 2')), ...
  sprintf('100 segments of 1 s on a step of 0.5 s refused: %s %s', identifier, message));
evalin('base', 'clear korvane_partial');
warning('on', 'korvane:segmentRejected');
drop_layer_folder(folder);
fprintf('%d failed\n', failures);

function [valid, message] = reject_of(segments, binTime)
message = '';
try
  valid = kv.measure.reject(segments, binTime);
catch failure
  valid = [];
  message = ['(' failure.message ')'];
end
