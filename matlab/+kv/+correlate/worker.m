function r = worker(file, opts)
%WORKER  kv.correlate.guarded in a worker process of a parallel
%   engine: the virtual correlator's notes go to a message file of the
%   worker's own in the private folder (kv.device.message_file), so workers
%   never read each other's, nor a file another user put in their way.
own = kv.device.message_file('own');
result = '';
if isfield(opts, 'resultFile')
  % The result goes to a file of the caller's, which keeps it should
  % another worker die and the engine give up (see kv.correlate.parallel).
  result = opts.resultFile;
  opts = rmfield(opts, 'resultFile');
  id = fopen([result '.started'], 'w');
  fprintf(id, '%d', getpid());
  fclose(id);
end
r = kv.correlate.guarded(file, opts);
if ~isempty(result)
  % The file is the one way back: the caller loads it, so the result is
  % not also sent through the engine's pipe (about 1 MB a file).
  save('-binary', [result '.part'], 'r');
  rename([result '.part'], result);
  r = [];
end
if ~isempty(own) && exist(own, 'file') == 2
  delete(own);
end
