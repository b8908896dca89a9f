function failures = check_layer_measure(distFolder)
%CHECK_LAYER_MEASURE  korvane_measure and korvane_start/read/stop on the
%   virtual correlator with a virtual clock: NaN exactly at the lags the
%   module has no data for, the whole trace across many readouts, segment
%   seeds, Gsem against the spread of independent runs, the default
%   segments, the progress line, the histogram warning and a refused start.
failures = 0;
folder = layer_folder(distFolder);
W = 2^22 / 80e6;

% ---- NaN where the module has no data yet, the rest unchanged
modes = {'single', 's', 1120; 'dual', 'd', 624; 'quad', 'q', 288};
for m = 1:3
  text = 'clock=virtual step=0.75 seed=21';
  korvane_start('Mode', modes{m, 1}, 'BinTime', 2e-6, 'Settings', text, 'Progress', false);
  q = {korvane_read(), korvane_read()};
  korvane_stop();
  korvane(modes{m, 2});
  korvane('a', 2e-6, text);
  raw = {};
  for k = 1:2
    [raw{k}, trace, counts, lag, elapsed] = korvane; %#ok<ASGLU>
  end
  korvane('e');
  ok = true;
  for k = 1:2
    fine = lag > 1e-6;   % lags short enough to hold photon pairs in every channel
    ok = ok && isequal(size(q{k}.G), [modes{m, 3}, m + (m == 3)]) && ...
      isequal(isnan(q{k}.G(fine, :)), raw{k}(fine, :) == 0 | raw{k}(fine, :) == 1) && ...
      isequal(q{k}.G(~isnan(q{k}.G)), raw{k}(~isnan(q{k}.G))) && all(isnan(q{k}.Gsem(:)));
  end
  failures = expect(failures, ok && any(isnan(q{2}.G(:))) && sum(isnan(q{1}.G(:))) > sum(isnan(q{2}.G(:))), ...
    sprintf(['%s mode, at 0.75 s and 1.5 s: NaN exactly where korvane returns 0 (no pair of bins yet) ' ...
      'or 1 (one pair, which normalises to 1); all else as korvane returns it'], modes{m, 1}));
end

% ---- the whole trace across 70 readouts, longer than the 512 windows kept
text = 'clock=virtual step=0.5 seed=8';
korvane_start('Mode', 'quad', 'Kind', 'cross', 'Settings', text);
for k = 1:70
  q = korvane_read();
end
stopped = korvane_stop();
% The same measurement read out directly: the windows of the last readout
% that still held all of them, then the latest 512 of the end.
korvane('q');
korvane('c', 1e-6, text);
early = [];
for k = 1:70
  [G, trace] = korvane;
  if size(trace, 1) < 512
    early = trace;
  end
end
korvane('e');
[G, trace, counts, lag, elapsed] = korvane; %#ok<ASGLU>
n = floor(elapsed / W);
expected = [early; trace(size(early, 1) - (n - 512) + 1:end, :)];
failures = expect(failures, n > 600 && isequal(q.trace.time, (1:n)' * W) && isequal(q.trace.rate, expected) && ...
  isequal(stopped.trace.rate, expected) && stopped.elapsed == elapsed, ...
  sprintf('%d windows in 35 s: consecutive time stamps, each window once, the counts the module gave', n));
photons = sum((0:2047)' .* counts);
fromTrace = sum(q.trace.rate, 1) * W + q.countRate * (elapsed - n * W);
failures = expect(failures, all(abs(fromTrace - photons) < 0.25 * q.countRate * W), ...
  sprintf('the trace counts %s photons, the histogram %s', mat2str(round(fromTrace)), mat2str(photons)));

% Readouts too far apart: the windows no readout held are NaN.
korvane_start('Settings', 'clock=virtual step=40 seed=9');
q1 = korvane_read();
lastwarn('');
q2 = korvane_read();
[message, identifier] = lastwarn();
korvane_stop();
missing = (floor(40 / W) - 512) + (floor(80 / W) - floor(40 / W) - 512);
failures = expect(failures, strcmp(identifier, 'korvane:traceGap') && ~isempty(strfind(message, 'more often')) && ...
  isequal(q2.trace.time, (1:floor(80 / W))' * W) && sum(isnan(q2.trace.rate(:, 1))) == missing && ...
  isequaln(q2.trace.rate(1:size(q1.trace.rate, 1), :), q1.trace.rate), ...
  sprintf('readouts 40 s apart: a warning, %d NaN windows that no readout held, the rest kept', missing));

% ---- segments: seeds, reproducibility, the first segment as a plain run
text = 'N=4 clock=virtual step=0.5 seed=18446744073709551614';
r = korvane_measure(2, 'Segments', 4, 'Settings', text, 'BinTime', 5e-6);
again = korvane_measure(2, 'Segments', 4, 'Settings', text, 'BinTime', 5e-6);
seeds = {r.segments.settings};
failures = expect(failures, isequal(seeds, {text, strrep(text, '551614', '551615'), ...
  strrep(text, '18446744073709551614', '0'), strrep(text, '18446744073709551614', '1')}), ...
  ['segment seeds S, S+1, ... modulo 2^64: ' strjoin(seeds, ' | ')]);
failures = expect(failures, isequaln(r.G, again.G) && isequaln(r.trace.rate, again.trace.rate) && ...
  ~isequaln(r.segments(1).G, r.segments(2).G) && all(r.Gsem(r.tau > 1e-6 & r.tau < 1e-3) > 0), ...
  'the same call gives the same result; its segments differ and Gsem is not 0');
korvane('s');
korvane('a', 5e-6, text);
elapsed = 0;
while elapsed < 0.5
  [G, trace, counts, lag, elapsed] = korvane; %#ok<ASGLU>
end
korvane('e');
[G, trace, counts, lag, elapsed] = korvane; %#ok<ASGLU>
G(~(elapsed >= lag + 2 * [lag(1); diff(lag)]), :) = NaN;
failures = expect(failures, isequaln(r.segments(1).G, G) && isequaln(r.segments(1).histogram, counts) && ...
  r.segments(1).elapsed == elapsed && r.elapsed == 4 * elapsed && numel(r.trace.time) == 4 * floor(elapsed / W) && ...
  isequal(r.trace.time(floor(elapsed / W) + 1), elapsed + W), ...
  'segment 1 is the plain korvane run of the same text; the trace runs on across segments');
pooled = pooled_g(r.segments, 1:4, r.binTime, r.columns);
plain = mean(reshape([r.segments.G], 1120, 1, 4), 3);
reached = ~isnan(pooled);
failures = expect(failures, isequal(isnan(r.G), ~reached) && max(abs(r.G(reached) - pooled(reached))) < 1e-12 && ...
  max(abs(plain(reached) - pooled(reached))) > 1e-6 && ...
  isequaln(r.histogram.counts, r.segments(1).histogram + r.segments(2).histogram + r.segments(3).histogram + r.segments(4).histogram), ...
  'G is the segments'' normalised over all of them (not their mean) and the histogram their sum');

% ---- Gsem against the spread of independent runs
runs = 8;
means = zeros(288, 4, runs);
sems = zeros(288, 4, runs);
for k = 1:runs
  r = korvane_measure(4, 'Mode', 'quad', 'Segments', 8, 'Settings', sprintf('clock=virtual step=0.5 seed=%d', 1000 * k));
  means(:, :, k) = r.G;
  sems(:, :, k) = r.Gsem;
end
band = r.tau >= 1e-6 & r.tau <= 1e-4;
spread = std(means(band, :, :), 0, 3);
ratio = sqrt(mean(spread(:) .^ 2) / mean(reshape(sems(band, :, :), [], 1) .^ 2));
failures = expect(failures, ratio > 0.8 && ratio < 1.25, ...
  sprintf('the spread of %d runs'' G, 1-100 us, is %.3f times their Gsem', runs, ratio));

% ---- the default segments, the progress line, the histogram warning
defaults = {
  % duration, settings, segments
  3,   'tauD=1e-4', 6     % 0.5 s each at the least
  10,  '',          20    % 1 ms assumed: 0.25 s, so 0.5 s
  10,  'tauD=4e-3', 10    % 250 tauD = 1 s
  0.7, '',          1
  600, 'tauD=2e-5', 50    % at most 50
};
counts = zeros(1, size(defaults, 1));
for k = 1:size(defaults, 1)
  r = korvane_measure(defaults{k, 1}, 'Settings', strtrim([defaults{k, 2} ' clock=virtual step=0.5 seed=2 rate=1 source=constant']));
  counts(k) = numel(r.segments);
end
failures = expect(failures, isequal(counts, [defaults{:, 3}]), ...
  sprintf('default segments: each at least 250 tauD (1 ms assumed) and 0.5 s, at most 50: %s', mat2str(counts)));
shown = evalc('korvane_measure(1, ''Mode'', ''dual'', ''Segments'', 1, ''Progress'', true, ''Settings'', ''clock=virtual step=0.5 seed=3'');');
quiet = evalc('korvane_measure(1, ''Progress'', false, ''Settings'', ''clock=virtual step=0.5 seed=3'');');
failures = expect(failures, ~isempty(regexp(shown, 'korvane_measure: 1\.0 s, \d+\.\d / \d+\.\d kHz', 'once')) && isempty(quiet), ...
  ['Progress prints the time and both rates; off, nothing: ' strtrim(shown)]);
lastwarn('');
r = korvane_measure(0.5, 'BinTime', 800e-6, 'Settings', 'source=constant rate=4e6 clock=virtual step=0.5 seed=4');
[message, identifier] = lastwarn();
suggested = str2double(regexp(message, '([-+.0-9e]+) s or less', 'tokens', 'once'));
failures = expect(failures, strcmp(identifier, 'korvane:histogramFull') && r.histogram.counts(end, 1) > 0 && ...
  suggested * r.countRate(1) <= 200 && suggested * r.countRate(1) > 150, ...
  ['a full last histogram entry warns, with a bin time of at most 200 photons a bin: ' message]);
lastwarn('');
korvane_measure(0.5, 'BinTime', 2e-6, 'Settings', 'clock=virtual step=0.5 seed=4');
failures = expect(failures, isempty(lastwarn()), 'a histogram with an empty last entry does not');

% ---- a refused start is a refusal, not an interruption
evalin('base', 'clear korvane_partial');
% A message file of this process's own: other tests running beside it may
% have starts refused too.
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', [tempname() '-messages.txt']);
printed = evalc('[identifier, message] = error_of(@() korvane_measure(2, ''Segments'', 2, ''Settings'', ''colour=blue clock=virtual''));');
failures = expect(failures, strcmp(identifier, 'korvane:startRefused') && ~isempty(strfind(message, 'colour')) && ...
  isempty(strfind(printed, 'interrupted')) && evalin('base', 'exist(''korvane_partial'', ''var'')') == 0, ...
  sprintf(['a refused start ends the measurement with the virtual correlator''s reason, nothing said ' ...
    'to be interrupted, no partial result (%s)'], strtrim(printed)));
korvane_start('Settings', 'n=5 clock=virtual', 'Progress', false);
[identifier, message] = error_of(@() korvane_read());
korvane_start('Settings', 'clock=virtual seed=3', 'Progress', false);
q = korvane_read();
korvane_stop();
failures = expect(failures, strcmp(identifier, 'korvane:startRefused') && ~isempty(strfind(message, '''n''')) && ...
  q.elapsed > 0, ['korvane_start refused: korvane_read says why, and the next korvane_start is not refused ' ...
    'as running (' message ')']);
if exist(getenv('VIRTUAL_CORRELATOR_MESSAGE_FILE'), 'file') == 2
  delete(getenv('VIRTUAL_CORRELATOR_MESSAGE_FILE'));
end
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');

drop_layer_folder(folder);
fprintf('%d failed\n', failures);
