function correlate_throughput(distFolder, checksFolder, writer, python, tttrlib)
%CORRELATE_THROUGHPUT  korvane_correlate's speed, printed side by side in
%   one run: batches of recordings serially (in this process) and on 4
%   workers of Octave's parallel package, each on the threads it chooses by
%   default and both on one thread a file; the default segments of a
%   recording against one segment of it; photons per second on one thread
%   beside tttrlib (tttrlib, the path of bench/files/tttrlib_throughput when
%   it was built, else '') and python3-multipletau on the same photons.
%   Prints figures and never fails on speed.
if nargin < 5
  tttrlib = '';
end
addpath(checksFolder); check_paths();
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
sample = 'N=2 tauD=50e-6 brightness=50000 background=5000';
fprintf('korvane_correlate, %s, load average %s\n', datestr(now, 'yyyy-mm-dd HH:MM'), load_average());

% ---- batches: serially in this process against 4 workers, on the threads
% each run chooses by default and on one thread a file in both
cores = nproc();
perWorker = kv.correlate.worker_threads(4, cores);
batches = {32, 4, 10; 8, 40, 20};   % files, seconds each, segments
for b = 1:size(batches, 1)
  [files, seconds, segments] = batches{b, :};
  batch = fullfile(work, sprintf('batch%d', b));
  mkdir(batch);
  for k = 1:files
    run(writer, 'ptu-hydraharp-t3', fullfile(batch, sprintf('run%02d.ptu', k)), seconds, k, sample);
  end
  korvane_correlate(fullfile(batch, 'run01.ptu'), 'Segments', segments);   % loaded and warm
  fprintf('A batch of %d recordings of %d s (HydraHarp T3 PTU, about 105 kHz per detector), %d segments each, quad mode:\n', ...
    files, seconds, segments);
  if b == 1
    % The parallel package's workers start at its first call and stay for
    % the calls after it, each with its module loaded: timed apart.
    tic;
    korvane_correlate(arrayfun(@(k) fullfile(batch, sprintf('run%02d.ptu', k)), 1:4, 'UniformOutput', false), ...
      'Segments', segments, 'Parallel', 4);
    fprintf('  (the 4 workers started, 4 files: %.2f s; the runs below find them started)\n', toc);
  end
  runs = {
    'defaults', '', ...
      'serial', sprintf('this process, each file on the virtual correlator''s default 4 threads'), ...
      '4 workers', sprintf('each file on %d threads (%d cores shared out among 4 workers)', perWorker, cores)
    'one thread a file', 'threads=1', ...
      'serial', 'this process, one file at a time on 1 thread', ...
      '4 workers', 'each file on 1 thread'
  };
  for v = 1:size(runs, 1)
    fprintf('  %s:\n', runs{v, 1});
    walls = zeros(1, 2);
    engines = {false, 4};
    for e = 1:2
      tic;
      r = korvane_correlate(batch, 'Mode', 'quad', 'Segments', segments, 'Parallel', engines{e}, 'Settings', runs{v, 2});
      walls(e) = toc;
      fprintf('    %-10s %6.2f files/s (%6.2f s for %d files, %d failed): %s\n', runs{v, 1 + 2 * e}, files / walls(e), ...
        walls(e), numel(r), sum(arrayfun(@(q) ~isempty(q.error.message), r)), runs{v, 2 + 2 * e});
    end
    fprintf('    4 workers: %.2f times the serial rate (%s)\n', walls(1) / walls(2), runs{v, 1});
  end
end

% ---- the default segments against one segment, and the rate beside the peers
recordings = {'an 11 s T2 recording (HydraHarp T2 PTU, about 110 kHz per detector)', 'ptu-hydraharp-t2', 11, ...
  'N=2 tauD=50e-6 brightness=50000 background=10000'; ...
  'a recording of 1e7 photons (plain binary, 30 s, about 170 kHz per detector)', 'plain', 30, ...
  'N=2 tauD=50e-6 brightness=80000 background=10000'};
for q = 1:size(recordings, 1)
  [what, format, seconds, settings] = recordings{q, :};
  file = fullfile(work, sprintf('recording%d.%s', q, ext_of(format)));
  plain = fullfile(work, sprintf('recording%d-photons.bin', q));
  run(writer, format, file, seconds, 100 + q, settings, plain);
  info = dir(plain);
  photons = (info.bytes - 16) / 9;
  fprintf('%s, %.3g photons, quad mode, best of 3:\n', what, photons);
  korvane_correlate(file, 'Segments', 1);   % the file's index made
  one = best_of(3, @() korvane_correlate(file, 'Mode', 'quad', 'Segments', 1));
  [byDefault, r] = best_of(3, @() korvane_correlate(file, 'Mode', 'quad'));
  fprintf('  one segment       %6.3f s\n', one);
  fprintf('  default segments  %6.3f s (%d segments): %.2f times one segment''s time\n', byDefault, ...
    numel(r.segments), byDefault / one);
  single = best_of(3, @() korvane_correlate(file, 'Mode', 'single', 'Segments', 1, 'Settings', 'threads=1'));
  quad = best_of(3, @() korvane_correlate(file, 'Mode', 'quad', 'Segments', 1, 'Settings', 'threads=1'));
  fprintf('  korvane_correlate, 1 thread, single  %8.3g photons/s (%5.2f s), 1120 lags from 1.5625 ns\n', ...
    photons / single, single);
  fprintf('  korvane_correlate, 1 thread, quad    %8.3g photons/s (%5.2f s), 288 lags from 1.5625 ns\n', ...
    photons / quad, quad);
  if q == 1
    if isempty(tttrlib)
      fprintf('  tttrlib: not built (configure with KORVANE_TTTRLIB_DIR, bench/files/README.md)\n');
    else
      peer(sprintf('OMP_NUM_THREADS=1 "%s" "%s"', tttrlib, plain), 'tttrlib', 'one thread');
    end
    peer(sprintf('"%s" "%s" "%s"', python, fullfile(fileparts(mfilename('fullpath')), 'multipletau_throughput.py'), ...
      plain), 'python3-multipletau', '');
  end
end
rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');


function [best, result] = best_of(n, work)
best = Inf;
for k = 1:n
  tic;
  result = work();
  best = min(best, toc);
end


function peer(command, name, note)
[status, said] = system(command);
if status == 0
  if ~isempty(note)
    said = strrep(said, sprintf('%s, ', name), sprintf('%s (%s), ', name, note));
  end
  fprintf('%s', said);
else
  fprintf('  %s could not run: %s\n', name, said);
end


function e = ext_of(format)
e = 'bin';
if strncmp(format, 'ptu', 3)
  e = 'ptu';
end


function text = load_average()
text = '?';
if exist('/proc/loadavg', 'file') == 2
  words = strsplit(strtrim(fileread('/proc/loadavg')), ' ');
  text = strjoin(words(1:3), ' ');
end


function run(writer, format, path, seconds, seed, settings, plain)
if nargin < 7
  plain = '';
end
[status, said] = system(sprintf('"%s" %s "%s" %g %d "%s" %s', writer, format, path, seconds, seed, settings, ...
  quoted(plain)));
if status ~= 0
  error('correlate_throughput: %s', said);
end


function text = quoted(path)
text = '';
if ~isempty(path)
  text = ['"' path '"'];
end
