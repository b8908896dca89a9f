function correlate_throughput(distFolder, checksFolder, writer, python)
%CORRELATE_THROUGHPUT  korvane_correlate's speed, printed side by side:
%   files per second of a batch of recordings, serially and on 4 workers of
%   Octave's parallel package; photons per second of one large recording
%   beside python3-multipletau on the same photons (binned at 1 us, its
%   fastest use; the virtual correlator starts at 1.5625 ns). Prints figures
%   and never fails on speed.
addpath(checksFolder); check_paths();
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
sample = 'N=2 tauD=50e-6 brightness=50000 background=5000';

batch = fullfile(work, 'batch');
mkdir(batch);
files = 8;
for k = 1:files
  run(writer, 'ptu-hydraharp-t3', fullfile(batch, sprintf('run%02d.ptu', k)), 4, k, sample);
end
korvane_correlate(fullfile(batch, 'run01.ptu'), 'Segments', 10);   % loaded and warm
fprintf('A batch of %d recordings of 4 s (%s, about 105 kHz per detector), 10 segments each, quad mode:\n', ...
  files, 'HydraHarp T3 PTU');
for engine = {{'serial', false}, {'4 workers', 4}}
  tic;
  r = korvane_correlate(batch, 'Mode', 'quad', 'Segments', 10, 'Parallel', engine{1}{2});
  wall = toc;
  fprintf('  %-10s %6.2f files/s (%5.2f s for %d files, %d failed)\n', engine{1}{1}, files / wall, wall, ...
    numel(r), sum(~cellfun(@isempty, arrayfun(@(q) q.error.message, r, 'UniformOutput', false))));
end

large = fullfile(work, 'large.bin');
seconds = 30;
run(writer, 'plain', large, seconds, 99, 'N=2 tauD=50e-6 brightness=250000 background=20000');
info = dir(large);
photons = (info.bytes - 16) / 9;
fprintf('One recording of %d s, %.3g photons (plain binary):\n', seconds, photons);
for mode = {'single', 'quad'}
  tic;
  korvane_correlate(large, 'Mode', mode{1}, 'Segments', 10);
  wall = toc;
  fprintf('  korvane_correlate, %-6s  %6.3g photons/s (%5.2f s), lags from 1.5625 ns\n', mode{1}, photons / wall, wall);
end
[status, said] = system(sprintf('"%s" "%s" "%s"', python, fullfile(fileparts(mfilename('fullpath')), ...
  'multipletau_throughput.py'), large));
if status == 0
  fprintf('%s', said);
else
  fprintf('  python3-multipletau could not run: %s\n', said);
end
rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');


function run(writer, format, path, seconds, seed, settings)
[status, said] = system(sprintf('"%s" %s "%s" %g %d "%s"', writer, format, path, seconds, seed, settings));
if status ~= 0
  error('correlate_throughput: %s', said);
end
