function r = guarded(file, opts)
%GUARDED  kv.correlate.one_file that never raises: a file that fails
%   gives an entry whose error field holds the identifier and message.
try
  kv.correlate.check_name(file);
  r = kv.correlate.one_file(file, opts);
catch failure
  r = kv.correlate.blank(file);
  r.error = struct('identifier', failure.identifier, 'message', failure.message);
  try
    korvane('e');   % a failure in mid-replay leaves nothing running
  catch
  end
end
