function failures = check_changing_files(distFolder)
%CHECK_CHANGING_FILES  korvane_correlate and korvane_measure on photon files
%   that change or mislead: a file written over by another of the same size
%   with its old modification time, a file replaced between two segments,
%   a recording with a long stretch without photons (and a live segment at
%   rate 0), and a few photons spread over years.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
rand('seed', 7);

% ---- a file written over with another of the same size and its old time
x = fullfile(work, 'x.bin');
b = fullfile(work, 'b.bin');
write_plain_photons(x, uniform_photons(20000, 4));
write_plain_photons(b, uniform_photons(20000, 1));
first = korvane_correlate(x, 'Segments', 2);
% Written over in place, its modification time set back: only the time of
% its change and its bytes tell.
stamp = fullfile(work, 'stamp');
system(sprintf('touch -r ''%s'' -- ''%s'' && cp -- ''%s'' ''%s'' && touch -r ''%s'' -- ''%s''', ...
  x, stamp, b, x, stamp, x));
second = korvane_correlate(x, 'Segments', 2);
failures = expect(failures, abs(first.fileDuration - 4) < 0.01 && abs(second.fileDuration - 1) < 0.01 && ...
  abs(second.elapsed - 1) < 0.01, sprintf(['a file written over keeps no facts of the old one: %.4g s, then ' ...
  '%.4g s (replayed %.4g s)'], first.fileDuration, second.fileDuration, second.elapsed));
failures = expect(failures, abs(second.countRate(1) - 10000) < 500, ...
  sprintf('its count rate is the new file''s 10 kHz per detector (%.4g Hz)', second.countRate(1)));

% ---- a file replaced between two segments
y = fullfile(work, 'y.bin');
other = fullfile(work, 'other.bin');
write_plain_photons(y, uniform_photons(200000, 10));
write_plain_photons(other, uniform_photons(50000, 10));
system(sprintf('(sleep 3; mv -f -- ''%s'' ''%s'') >/dev/null 2>&1 &', other, y));
evalin('base', 'clear korvane_partial');
id = error_of(@() korvane_measure(8, 'Segments', 4, 'Settings', sprintf('source=file file="%s"', y)));
kept = [];
try
  kept = evalin('base', 'korvane_partial');
catch
end
failures = expect(failures, strcmp(id, 'korvane:fileChanged') && isstruct(kept) && numel(kept.segments) == 2, ...
  sprintf('a file replaced during korvane_measure fails with korvane:fileChanged, 2 segments kept (got ''%s'')', id));

% ---- a stretch without photons: no G, not valid, and told
gap = fullfile(work, 'gap.bin');
photons = uniform_photons(400000, 20);
photons = photons(photons(:, 1) < 6 | photons(:, 1) >= 14, :);   % none in segments 4 to 7
write_plain_photons(gap, photons);
for reject = [false true]
  lastwarn('');
  r = korvane_correlate(gap, 'Segments', 10, 'Reject', reject);
  [~, warned] = lastwarn();
  empty = [r.segments.elapsed] > 0 & arrayfun(@(g) all(isnan(g.G(:))), r.segments);
  band = r.tau > 1e-5 & r.tau < 1e-3;
  level = mean(r.G(band, 1));
  failures = expect(failures, isequal(find(empty), 4:7) && ~any(r.valid(4:7)) && all(r.valid([1:3 8:10]) | reject) && ...
    strcmp(warned, 'korvane:segmentsEmpty') && abs(level - 1) < 0.05, ...
    sprintf(['Reject %d: the 4 segments without photons have no G, are left out and told (%s), and G of ' ...
    'uncorrelated light is 1 (%.3f)'], reject, warned, level));
end
r = korvane_measure(0.6, 'Segments', 2, 'Settings', 'source=constant rate=0');
failures = expect(failures, all(isnan(r.G(:))) && ~any(r.valid) && all(isnan([r.segments.G])), ...
  'a live measurement at rate 0 has no G and no valid segment');

% ---- a few photons over years: refused at once, a Range of it correlated
sparse = fullfile(work, 'sparse.bin');
write_plain_photons(sparse, [0 0; 1 1; 5e7 0; 1e8 1]);
started = tic;
[id, message] = error_of(@() korvane_correlate(sparse));
failures = expect(failures, strcmp(id, 'korvane:fileTooLong') && ~isempty(strfind(message, 'Range')) && ...
  toc(started) < 60, sprintf('four photons over 1e8 s: korvane:fileTooLong in %.1f s (%s)', toc(started), message));
part = korvane_correlate(sparse, 'Range', [0 2], 'Segments', 1);
failures = expect(failures, abs(part.elapsed - 2) < 1e-6, sprintf('a Range of it is correlated (%.6g s)', part.elapsed));

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');


function photons = uniform_photons(count, span)
% count photons at random over span seconds, each on channel 0 or 1 at random:
% uncorrelated light.
photons = [sort(rand(count, 1)) * span, double(rand(count, 1) < 0.5)];
