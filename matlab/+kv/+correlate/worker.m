function r = worker(file, opts)
%WORKER  kv.correlate.guarded in a worker process of a parallel
%   engine: the virtual correlator's notes go to a message file of the
%   worker's own in the private folder (kv.device.message_file), so workers
%   never read each other's, nor a file another user put in their way.
own = kv.device.message_file('own');
r = kv.correlate.guarded(file, opts);
if ~isempty(own) && exist(own, 'file') == 2
  delete(own);
end
