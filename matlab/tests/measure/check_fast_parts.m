function failures = check_fast_parts(distFolder)
%CHECK_FAST_PARTS  korvane_measure of a run as fast as the threads go (a
%   recorded file, a simulated sample) reads its segments from one start of
%   parts: its result equals korvane_correlate's parts of the same stretch
%   to the bit, and each segment takes exactly one readout (the readout
%   waits in the library for the part's end; the layer reads no clock
%   between them). Stopping or ending early stops that start.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
rand('seed', 11);

file = fullfile(work, 'u.bin');
write_plain_photons(file, [sort(rand(200000, 1)) * 8, double(rand(200000, 1) < 0.5)]);
replay = sprintf('source=file file="%s" pace=fast seed=1', file);

% The same stretch of the file, in the same parts: korvane_correlate's
% result is each part's as a start of its own would give it.
whole = korvane_correlate(file, 'Segments', 4, 'Kind', 'auto');
cases = {'the whole file', whole, korvane_measure(whole.fileDuration, 'Segments', 4, 'Settings', replay);
  'from start=2', korvane_correlate(file, 'Segments', 3, 'Range', [2 5], 'Kind', 'auto'), ...
  korvane_measure(3, 'Segments', 3, 'Settings', [replay ' start=2'])};
for n = 1:size(cases, 1)
  c = cases{n, 2};
  m = cases{n, 3};
  same = isequaln(m.G, c.G) && isequaln([m.segments.G], [c.segments.G]) && isequaln(m.trace, c.trace) && ...
    isequaln(m.histogram, c.histogram) && isequaln(m.countRate, c.countRate) && isequal(m.elapsed, c.elapsed) && ...
    isequal([m.segments.elapsed], [c.segments.elapsed]);
  failures = expect(failures, same, sprintf(['%s in %d segments: korvane_measure equals korvane_correlate''s ' ...
    'parts to the bit (%.9g s, %.9g s)'], cases{n, 1}, numel(c.segments), m.elapsed, c.elapsed));
end

% One readout a segment: the session korvane_measure runs, counted.
runs = {'a recorded file', replay, whole.fileDuration, 5;
  'a simulated sample', 'pace=fast seed=5 N=1', 2, 4};
for n = 1:size(runs, 1)
  opts = kv.measure.options('korvane_measure', {'Segments', runs{n, 4}, 'Settings', runs{n, 2}}, ...
    {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress', 'Reject', 'Restart'});
  kv.device.claim('korvane_measure', false);
  s = kv.measure.Session('korvane_measure', opts);
  s.plan(runs{n, 3}, runs{n, 4}, kv.measure.file_parts('korvane_measure', opts.settings, runs{n, 3}, runs{n, 4}));
  s.measure_segments();
  r = s.result();
  s.release();
  failures = expect(failures, s.readouts == runs{n, 4} && numel(r.segments) == runs{n, 4} && ~s.running && ...
    abs(r.elapsed - runs{n, 3}) < 1e-4, sprintf(['%s, %d segments: %d readouts, one a segment, %.6g s ' ...
    'measured, the correlator stopped'], runs{n, 1}, runs{n, 4}, s.readouts, r.elapsed));
end

% A file that ends inside the duration: the segments replayed, told, and the
% start of parts stopped (a measurement after it starts afresh).
lastwarn('');
short = korvane_measure(12, 'Segments', 4, 'Settings', replay);
[~, warned] = lastwarn();
again = korvane_measure(whole.fileDuration, 'Segments', 4, 'Settings', replay);
failures = expect(failures, strcmp(warned, 'korvane:fileEnded') && numel(short.segments) == 3 && ...
  isequaln(again.G, whole.G), sprintf(['12 s of a file of %.4g s: %d segments, %s; the next measurement ' ...
  'equals the first'], whole.fileDuration, numel(short.segments), warned));

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');
