function r = worker(file, opts)
%WORKER  kv.correlate.guarded in a worker process of a parallel
%   engine: the virtual correlator's notes go to a message file of the
%   worker's own, so workers never read each other's.
if exist('OCTAVE_VERSION', 'builtin')
  own = fullfile(tempdir, sprintf('korvane-worker-%d.txt', getpid()));
else
  own = [tempname() '.txt'];
end
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', own);
r = kv.correlate.guarded(file, opts);
if exist(own, 'file') == 2
  delete(own);
end
