function import_one(layer, file, small)
  % One read of import_benchmark, in a process of its own: prints the
  % seconds, the peak resident MiB above the process's size before the read
  % and the number of lags read. A small file of the same format is read
  % first, so the code Octave loads on a first call is not counted.
  addpath(layer);
  korvane_import(small);
  try
    % Resets the peak resident size (Linux 4.0 and later).
    f = fopen('/proc/self/clear_refs', 'w');
    fprintf(f, '5');
    fclose(f);
  catch
  end
  before = resident('VmRSS');
  tic;
  r = korvane_import(file);
  seconds = toc;
  printf('%.3f %.1f %d\n', seconds, resident('VmHWM') - before, numel(r.tau));
end

function mib = resident(key)
  status = fileread('/proc/self/status');
  words = regexp(status, [key ':\s*(\d+)'], 'tokens', 'once');
  mib = sscanf(words{1}, '%d') / 1024;
end
