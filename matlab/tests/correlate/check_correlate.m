function failures = check_correlate(distFolder, checksFolder, writer, python)
%CHECK_CORRELATE  korvane_correlate and korvane_measure on recorded photon
%   files that the simulated sample wrote (writer: write_photon_recording):
%   every refusal, segments that are consecutive parts of the file, Gsem
%   against the spread of independent parts of a long recording, each
%   segment against python3-multipletau (python) on the same photons, files
%   cut short, many files serially and on Octave's parallel package, and
%   korvane_fit's lag range above the instrument's.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
sample = 'N=1 tauD=50e-6 brightness=100000 background=5000';
good = write_recording(writer, 'pt3', fullfile(work, 'good.pt3'), 4, 1, sample);

% ---- every option and input refused before anything starts
cases = {
  {good, 'Mode', 'triple'}, 'korvane:badMode'
  {good, 'Kind', 'auto-cross'}, 'korvane:badKind'
  {good, 'BinTime', 1}, 'korvane:badBinTime'
  {good, 'Segments', 0}, 'korvane:badSegments'
  {good, 'Range', [2 1]}, 'korvane:badRange'
  {good, 'Range', [100 200]}, 'korvane:badRange'
  {good, 'Detectors', [1 1]}, 'korvane:badDetectors'
  {good, 'Detectors', [1 2 3]}, 'korvane:badDetectors'
  {good, 'Settings', 'N=3'}, 'korvane:badSettings'
  {good, 'Settings', 'file=x.pt3'}, 'korvane:badSettings'
  {good, 'Settings', 'deadTime=1e-8 seed=x'}, 'korvane:badSettings'
  {good, 'Parallel', 'yes'}, 'korvane:badParallel'
  {good, 'Reject', 2}, 'korvane:badReject'
  {good, 'Progress', [true true]}, 'korvane:badProgress'
  {good, 'Speed', 1}, 'korvane:unknownOption'
  {good, 'Mode'}, 'korvane:optionPairs'
  {good, 'Mode', 'single', 'mode', 'dual'}, 'korvane:repeatedOption'
  {fullfile(work, 'no such file.pt3')}, 'korvane:noFile'
  {{}}, 'korvane:badFile'
  {42}, 'korvane:badFile'
  {fullfile(work, '*.nothing')}, 'korvane:noFiles'
  {checksFolder}, 'korvane:noFiles'
  {}, 'korvane:missingInput'
};
for c = 1:size(cases, 1)
  args = cases{c, 1};
  id = error_of(@() korvane_correlate(args{:}));
  failures = expect(failures, strcmp(id, cases{c, 2}), sprintf('korvane_correlate refuses case %d with %s (got ''%s'')', ...
    c, cases{c, 2}, id));
end

% ---- one file: consecutive parts that differ and add up to the file
r = korvane_correlate(good, 'Mode', 'quad');
failures = expect(failures, numel(r.segments) == floor(r.fileDuration / 0.5) && all(r.valid), ...
  sprintf('a %.6g s recording of a 50 us sample gives parts of at least 0.5 s (%d)', r.fileDuration, numel(r.segments)));
failures = expect(failures, abs(sum([r.segments.elapsed]) - r.fileDuration) < 1e-6 && ...
  abs(r.elapsed - r.fileDuration) < 1e-6 && r.fileDuration > 3.99 && r.fileDuration <= 4, ...
  sprintf('the segments add up to the file''s %.9g s (%.9g s)', r.fileDuration, sum([r.segments.elapsed])));
differ = true;
for a = 1:numel(r.segments)
  for b = a + 1:numel(r.segments)
    same = r.segments(a).G == r.segments(b).G | (isnan(r.segments(a).G) & isnan(r.segments(b).G));
    differ = differ && ~all(same(:));
  end
end
failures = expect(failures, differ && all(r.Gsem(isfinite(r.Gsem)) >= 0) && any(r.Gsem(:) > 0), ...
  'every segment holds a part of its own: no two alike, Gsem above 0');
failures = expect(failures, strcmp(r.format, 'PT3') && isequal(r.detectors, [1 2]) && ...
  abs(r.syncPeriod - 12.5e-9) < 1e-15 && numel(r.shortestGap) == 3 && isempty(r.error.identifier), ...
  sprintf('the file''s facts: format %s, detectors %d,%d, sync period %g s', r.format, r.detectors, r.syncPeriod));
exported = korvane_export(r, fullfile(work, 'good.csv'));
f = korvane_fit(r, '3D', 'Column', 'ch1xch2');
failures = expect(failures, ~isempty(exported) && abs(f.values.tauD / 50e-6 - 1) < 0.15 && f.converged, ...
  sprintf('the result exports and fits like a measurement: tauD %.3g s', f.values.tauD));

% ---- the default of a file with two detectors is their cross-correlation,
% of a file with one its autocorrelation; a Mode or Kind given wins
alone = fullfile(work, 'alone.bin');
bytes = read_bytes(write_recording(writer, 'plain', fullfile(work, 'both.bin'), 2, 10, sample));
records = reshape(bytes(17:end), 9, []);
write_bytes(alone, [bytes(1:16) reshape(records(:, records(9, :) == min(records(9, :))), 1, [])]);
cross = korvane_correlate(good, 'Kind', 'cross', 'Segments', 4);
cases = {
  {good}, 'single', 'cross', {'ch1xch2'}
  {good, 'Kind', 'auto'}, 'single', 'auto', {'ch1xch1'}
  {good, 'Mode', 'dual'}, 'dual', 'auto', {'ch1xch1', 'ch2xch2'}
  {good, 'mode', 'quad', 'Kind', 'cross'}, 'quad', 'cross', {'ch1xch2', 'ch2xch1', 'ch1xch1', 'ch2xch2'}
  {alone}, 'single', 'auto', {'ch1xch1'}
  {alone, 'Kind', 'cross'}, 'single', 'cross', {'ch1xch2'}
};
for c = 1:size(cases, 1)
  args = cases{c, 1};
  d = korvane_correlate(args{:}, 'Segments', 4);
  failures = expect(failures, strcmp(d.mode, cases{c, 2}) && strcmp(d.kind, cases{c, 3}) && ...
    isequal(d.columns, cases{c, 4}) && size(d.G, 2) == numel(cases{c, 4}), ...
    sprintf('default case %d: mode %s, kind %s, columns %s (got %s, %s, %s)', c, cases{c, 2}, cases{c, 3}, ...
    strjoin(cases{c, 4}, ' '), d.mode, d.kind, strjoin(d.columns, ' ')));
  if c == 1
    failures = expect(failures, isequaln(d.G, cross.G) && isequaln(d.Gsem, cross.Gsem), ...
      'the default of two detectors is the cross-correlation to the bit');
  end
end
both = korvane_correlate({good, alone}, 'Segments', 4);
failures = expect(failures, strcmp(both(1).kind, 'cross') && strcmp(both(2).kind, 'auto') && ...
  isequal(both(2).detectors(2), -1), 'files in one call: each its own default (cross of two detectors, auto of one)');

% ---- Gsem against the spread of independent parts of one long recording
long = write_recording(writer, 'plain', fullfile(work, 'long.bin'), 32, 2, sample);
whole = korvane_correlate(long);
failures = expect(failures, numel(whole.segments) == 50, ...
  sprintf('a 32 s recording of a 50 us sample gives 50 segments (%d)', numel(whole.segments)));
slowFile = write_recording(writer, 'pt3', fullfile(work, 'slow.pt3'), 4, 8, 'N=1 tauD=5e-3 brightness=100000 background=5000');
slow = korvane_correlate(slowFile, 'Reject', false);
failures = expect(failures, numel(slow.segments) >= 2 && numel(slow.segments) <= 4, ...
  sprintf('a 4 s recording of a 5 ms sample: fewer parts of 250 tauD each (%d)', numel(slow.segments)));
% Those are made of the parts of at least 0.5 s the rule takes first, from
% the one pass over the file: the pooled curve, the histogram and the trace
% are theirs.
fine = korvane_correlate(slowFile, 'Segments', kv.measure.default_segments(diff(slow.range), ''), 'Reject', false);
close = max(abs(slow.G(:) - fine.G(:)) ./ abs(fine.G(:)));
failures = expect(failures, close < 1e-12 && isequaln(isnan(slow.G), isnan(fine.G)) && ...
  isequaln(slow.histogram, fine.histogram) && isequaln(slow.trace, fine.trace) && ...
  abs(sum([slow.segments.elapsed]) - sum([fine.segments.elapsed])) < 1e-12, ...
  sprintf('the longer parts of a slow sample are the first pass''s parts merged (G to %.2g)', close));

% ---- a part longer than the correlator's trace (512 windows, 26.8 s) that
% replays in well under a second: no trace window lost
sparse = write_recording(writer, 'plain', fullfile(work, 'sparse.bin'), 40, 9, 'N=0.5 tauD=50e-6 brightness=20000 background=2000');
lastwarn('');
one = korvane_correlate(sparse, 'Segments', 1);
[~, id] = lastwarn();
failures = expect(failures, ~strcmp(id, 'korvane:traceGap') && size(one.trace.rate, 1) >= 760 && ...
  ~any(isnan(one.trace.rate(:, 1))), sprintf('one segment of 40 s keeps its whole trace (%d windows, %s)', ...
  size(one.trace.rate, 1), id));

% ---- one start for all the parts: each segment as a start of its part alone gives it
detectors = 'deadTime=30e-9 afterpulsing=0.02 afterpulseTime=2e-7';
together = korvane_correlate(good, 'Mode', 'quad', 'Range', [0 2.4], 'Segments', 5, 'Settings', detectors);
alone = korvane_measure(2.4, 'Mode', 'quad', 'Segments', 5, 'Reject', false, 'Settings', ...
  ['source=file pace=fast seed=1 ' detectors ' file="' good '"']);
same = numel(together.segments) == 5 && numel(alone.segments) == 5;
for k = 1:5
  same = same && isequaln(together.segments(k).G, alone.segments(k).G) && ...
    isequaln(together.segments(k).histogram, alone.segments(k).histogram) && ...
    isequaln(together.segments(k).trace, alone.segments(k).trace) && ...
    isequaln(together.segments(k).countRate, alone.segments(k).countRate) && ...
    together.segments(k).elapsed == alone.segments(k).elapsed;
end
failures = expect(failures, same, ['five parts of one start through the detector model equal five starts of ' ...
  'a part each, to the bit']);
parts = cell(1, 8);
for q = 1:8
  parts{q} = korvane_correlate(long, 'Range', [4 * (q - 1) 4 * q], 'Segments', 10);
end
G = cell2mat(cellfun(@(p) p.G, parts, 'UniformOutput', false));
sem = cell2mat(cellfun(@(p) p.Gsem, parts, 'UniformOutput', false));
band = parts{1}.tau >= 1e-6 & parts{1}.tau <= 1e-3;
ratio = median(std(G(band, :), 0, 2) ./ mean(sem(band, :), 2));
failures = expect(failures, ratio > 0.7 && ratio < 1.4, ...
  sprintf('Gsem of 10 segments agrees with the spread of 8 independent parts (median ratio %.3f)', ratio));

% ---- korvane_average: every segment of the parts, Gsem over all of them
pooled = korvane_average(parts);
alone = korvane_average(parts(1));
failures = expect(failures, numel(pooled.segments) == 80 && all(pooled.valid) && abs(pooled.elapsed - 32) < 1e-4 && ...
  isequaln(pooled.sourceOf, kron(1:8, ones(1, 10))) && max(abs(alone.G(:) - parts{1}.G(:))) < 1e-12 && ...
  max(abs(alone.Gsem(:) - parts{1}.Gsem(:))) < 1e-12, ...
  'korvane_average of 8 parts holds their 80 segments; of one result, that result');
% An average names every file it holds: in its exports and its fit.
first = parts{1};
first.file = 'run A.ptu';
second = parts{2};
second.file = 'run B.ptu';
both = korvane_average({first, second});
named = true;
for format = {'.asc', '.csv'}
  file = [tempname() format{1}];
  korvane_export(both, file);
  text = fileread(file);
  named = named && ~isempty(strfind(text, 'run A.ptu')) && ~isempty(strfind(text, 'run B.ptu'));
  delete(file);
end
fitted = korvane_fit(both, '3D', 'Jackknife', false);
failures = expect(failures, named && ~isempty(strfind(fitted.source, 'run A.ptu')) && ...
  ~isempty(strfind(fitted.source, 'run B.ptu')), ...
  sprintf('an average''s exports and fit name both of its files (fit: %s)', fitted.source));
ratio = median(pooled.Gsem(band) ./ (std(G(band, :), 0, 2) / sqrt(8)));
failures = expect(failures, ratio > 0.7 && ratio < 1.4, ...
  sprintf('the pooled Gsem agrees with the spread of the parts'' G over sqrt(8) (median ratio %.3f)', ratio));

% ---- each segment against python3-multipletau on the same photons
plain = write_recording(writer, 'plain', fullfile(work, 'plain.bin'), 8, 3, sample);
q = korvane_correlate(plain, 'Mode', 'quad', 'Segments', 4);
table = fullfile(work, 'segments.txt');
out = fopen(table, 'w');
fprintf(out, '%.17g %.17g\n', [q.range(1) + (0:3)' * diff(q.range) / 4, repmat(diff(q.range) / 4, 4, 1)]');
fclose(out);
for k = 1:4
  dlmwrite(fullfile(work, sprintf('segment%d.txt', k)), [q.tau q.segments(k).G q.Gsem], 'precision', '%.17g');
end
[status, said] = system(sprintf('"%s" "%s" "%s" "%s"', python, fullfile(checksFolder, 'references', 'multipletau_segments.py'), ...
  plain, work));
fprintf('%s', said);
failures = expect(failures, status == 0, 'every segment agrees with python3-multipletau on its part of the photons');

% ---- files cut short, and what still refuses
bytes = read_bytes(good);
records = 328 + 208 + 156 + 36;
announced = (numel(bytes) - records) / 4;
for cut = [round(announced / 3), round(2 * announced / 3), announced - 1]
  for partial = [0 2]
    name = fullfile(work, 'cut.pt3');
    write_bytes(name, bytes(1:records + 4 * cut + partial));
    lastwarn('');
    c = korvane_correlate(name, 'Segments', 3);
    [message, id] = lastwarn();
    told = strcmp(id, 'korvane:fileShort') && ~isempty(strfind(message, sprintf('announces %d records and it holds %d', ...
      announced, cut)));
    failures = expect(failures, told && c.fileDuration < r.fileDuration && ...
      abs(sum([c.segments.elapsed]) - c.fileDuration) < 1e-6, ...
      sprintf('a file cut after %d of %d records (+%d bytes) is correlated to its last record, %.6g s, and says so', ...
      cut, announced, partial, c.fileDuration));
  end
end
write_bytes(fullfile(work, 'header.pt3'), bytes(1:100));
write_bytes(fullfile(work, 'unknown.ptu'), uint8(mod(1:4000, 251)));
ptu = write_recording(writer, 'ptu-hydraharp-t2', fullfile(work, 'type.ptu'), 1, 4, sample);
typed = read_bytes(ptu);
at = strfind(char(typed), 'TTResultFormat_TTTRRecType') + 40;
typed(at:at + 3) = uint8([153 9 1 0]);
write_bytes(ptu, typed);
for name = {'header.pt3', 'unknown.ptu', 'type.ptu'}
  [id, message] = error_of(@() korvane_correlate(fullfile(work, name{1})));
  failures = expect(failures, strcmp(id, 'korvane:startRefused'), sprintf('%s refuses: %s', name{1}, message));
end

% ---- many files: a folder, a wildcard, a cell; one that fails
many = fullfile(work, 'many');
mkdir(many);
write_recording(writer, 'pt3', fullfile(many, 'a.pt3'), 2, 5, sample);
write_recording(writer, 'ptu-hydraharp-t3', fullfile(many, 'b.ptu'), 2, 6, 'N=3 tauD=50e-6');
write_bytes(fullfile(many, 'c.pt3'), bytes(1:100));
lastwarn('');
[batch, overview] = korvane_correlate(many, 'Mode', 'dual');
[message, id] = lastwarn();
failures = expect(failures, numel(batch) == 3 && isequal(overview.failed', [false false true]) && ...
  strcmp(batch(3).error.identifier, 'korvane:startRefused') && strcmp(id, 'korvane:fileFailed') && ...
  ~isempty(strfind(message, 'c.pt3')), ...
  'a folder gives one entry per file in order; the one that fails carries its error and is warned about');
failures = expect(failures, batch(2).countRate(1) > 1.2 * batch(1).countRate(1) && ...
  isequal(overview.countRate(1:2, :), [batch(1).countRate; batch(2).countRate]) && ...
  abs(overview.fileDuration(2) - batch(2).fileDuration) == 0, ...
  sprintf('the table holds their count rates (%.0f, %.0f Hz) and lengths', overview.countRate(1:2, 1)));
byWildcard = korvane_correlate(fullfile(many, '*.pt3'), 'Mode', 'dual');
byCell = korvane_correlate({fullfile(many, 'b.ptu'), fullfile(many, 'a.pt3')}, 'Mode', 'dual');
failures = expect(failures, numel(byWildcard) == 2 && isequaln(byWildcard(1).G, batch(1).G) && ...
  isequaln(byCell(2).G, batch(1).G) && isequaln(byCell(1).G, batch(2).G), 'a wildcard and a cell array pick the files in order');

% ---- korvane_average refuses what does not match, leaves out what failed
lastwarn('');
both = korvane_average(batch);
[message, id] = lastwarn();
failures = expect(failures, strcmp(id, 'korvane:averageSkipped') && ~isempty(strfind(message, 'c.pt3')) && ...
  numel(both.segments) == numel(batch(1).segments) + numel(batch(2).segments) && ...
  isequal(both.sourceOf, [ones(1, numel(batch(1).segments)) 2 * ones(1, numel(batch(2).segments))]), ...
  'korvane_average of a folder''s results leaves out the file that failed, with a warning');
oneColumn = korvane_correlate(fullfile(many, 'a.pt3'), 'Mode', 'single', 'Segments', 2);
crossed = korvane_correlate(fullfile(many, 'a.pt3'), 'Mode', 'dual', 'Kind', 'cross', 'Segments', 2);
binned = korvane_correlate(fullfile(many, 'a.pt3'), 'Mode', 'dual', 'BinTime', 2e-6, 'Segments', 2);
mismatches = {{batch(1), oneColumn}, 'modes differ'; {batch(1), crossed}, 'kinds differ'; ...
  {batch(1), binned}, 'bin times differ'; {batch(1), 42}, 'not a result'};
for c = 1:size(mismatches, 1)
  [id, message] = error_of(@() korvane_average(mismatches{c, 1}));
  failures = expect(failures, any(strcmp(id, {'korvane:averageMismatch', 'korvane:notResult'})) && ...
    ~isempty(strfind(message, mismatches{c, 2})), sprintf('korvane_average refuses: %s', message));
end

% ---- in parallel: Octave's parallel package, equal to the serial results to the bit
% The workers' results come back through files in a folder of the call's
% own under TMPDIR: none is left there once the call returns.
lastwarn('');
scratch = tempname();
mkdir(scratch);
oldTmp = getenv('TMPDIR');
setenv('TMPDIR', scratch);
[inParallel, parallelOverview] = korvane_correlate(many, 'Mode', 'dual', 'Parallel', 2);
[~, id] = lastwarn();
setenv('TMPDIR', oldTmp);
% (the workers' message files have a folder of their own there)
names = readdir(scratch);
left = sum(cellfun('isempty', regexp(names, '^(\.|\.\.|virtual-correlator-\d+)$', 'once')));
confirm_recursive_rmdir(false);
rmdir(scratch, 's');
if isempty(pkg('list', 'parallel'))
  failures = expect(failures, strcmp(id, 'korvane:noParallel'), 'without the parallel package: serial, and it says so');
else
  same = numel(inParallel) == 3 && isequaln(parallelOverview, overview);
  for k = 1:2
    same = same && isequaln(inParallel(k).G, batch(k).G) && isequaln(inParallel(k).Gsem, batch(k).Gsem) && ...
      isequaln([inParallel(k).segments.G], [batch(k).segments.G]) && ...
      isequaln(inParallel(k).histogram, batch(k).histogram) && isequaln(inParallel(k).trace, batch(k).trace);
  end
  failures = expect(failures, same && strcmp(inParallel(3).error.identifier, 'korvane:startRefused'), ...
    'on two parcellfun workers the results equal the serial ones to the bit');
  failures = expect(failures, left == 0, sprintf('the workers'' result files are gone after the call (%d left)', left));
  % Workers that fill the cores correlate each file on one thread: the
  % results are still those of this process's four threads, to the bit,
  % their settings texts included.
  oneThread = kv.correlate.parallel(kv.correlate.file_list(many), kv.correlate.options({'Mode', 'dual'}), 2, 1);
  oneThread = [oneThread{:}];
  same = numel(oneThread) == 3 && strcmp(oneThread(3).error.identifier, 'korvane:startRefused');
  for k = 1:2
    same = same && isequaln(rmfield(oneThread(k), 'started'), rmfield(batch(k), 'started'));
  end
  failures = expect(failures, same, 'workers on one thread each give the serial results to the bit, settings and all');
end
% The cores shared out among the workers: one thread each when they fill
% the cores, the default 4 when there are cores to spare.
shares = [4 15 3; 15 15 1; 32 15 1; 2 15 4];
given = arrayfun(@(k) kv.correlate.worker_threads(shares(k, 1), shares(k, 2)), (1:size(shares, 1))');
failures = expect(failures, isequal(given, shares(:, 3)), ...
  sprintf('workers'' threads from the cores: %s for %s', mat2str(given'), mat2str(shares(:, 1:2))));

% ---- false, 0 and 1: serial in this process, no worker started. A worker
% notes a file's facts in a message file of its own; this process's stays
% empty unless the files were correlated here.
two = {fullfile(many, 'a.pt3'), fullfile(many, 'b.ptu')};
for wanted = {false, 0, 1}
  kv.device.messages('clear');
  lastwarn('');
  here = korvane_correlate(two, 'Mode', 'dual', 'Parallel', wanted{1});
  [~, id] = lastwarn();
  facts = kv.measure.file_notes();
  failures = expect(failures, ~isempty(facts) && isempty(id) && numel(here) == 2 && ...
    isequaln(here(1).G, batch(1).G) && isequaln(here(2).G, batch(2).G), ...
    sprintf('Parallel %s correlates in this process, without a warning (%s)', mat2str(wanted{1}), id));
end
if ~isempty(pkg('list', 'parallel'))
  kv.device.messages('clear');
  korvane_correlate(two, 'Mode', 'dual', 'Parallel', 2);
  failures = expect(failures, isempty(kv.device.messages('text')), ...
    'Parallel 2 correlates on workers: this process notes nothing');
end

% ---- korvane_measure on a file: consecutive parts, its duration, the file's end
m = korvane_measure(2, 'Segments', 4, 'Settings', ['source=file pace=fast file="' good '"']);
failures = expect(failures, abs(m.elapsed - 2) < 1e-6 && ~isequaln(m.segments(1).G, m.segments(2).G), ...
  sprintf('korvane_measure(2) with pace=fast measures 2 s in 4 parts of the file (%.9g s)', m.elapsed));
lastwarn('');
m = korvane_measure(20, 'Segments', 4, 'Settings', ['source=file pace=fast file="' good '"']);
[~, id] = lastwarn();
failures = expect(failures, strcmp(id, 'korvane:fileEnded') && abs(m.elapsed - r.fileDuration) < 1e-6, ...
  sprintf('a duration past the file''s end: korvane:fileEnded and the %.6g s replayed', m.elapsed));

% ---- the fit starts above the instrument's lags
dead = write_recording(writer, 'pt3', fullfile(work, 'dead.pt3'), 4, 7, [sample ' deadTime=80e-9']);
d = korvane_correlate(dead, 'Kind', 'cross');
f = korvane_fit(d, '3D');
failures = expect(failures, d.shortestGap(1) >= 80e-9 - 12.5e-9 && f.lagRange(1) >= d.instrumentLag && ...
  d.instrumentLag >= 10 * d.shortestGap(1), sprintf(['a recording with a dead time: shortest gaps %s s, the fit ' ...
  'from %.3g s on, above %.3g s'], mat2str(d.shortestGap, 3), f.lagRange(1), d.instrumentLag));
lastwarn('');
state = warning('off', 'korvane:fit:shortSegments');
korvane_fit(d, '3D', 'LagRange', [1e-8 1e-2]);
warning(state);
[~, id] = lastwarn();
failures = expect(failures, strcmp(id, 'korvane:fit:instrumentLags'), 'a fit below the instrument''s lags is warned about');
pooled = korvane_average({d, d});
failures = expect(failures, pooled.instrumentLag == d.instrumentLag, 'korvane_average keeps the instrument''s lag');

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');
