function r = correlate_guarded(file, opts)
%CORRELATE_GUARDED  correlate_one that never raises: a file that fails
%   gives an entry whose error field holds the identifier and message.
try
  r = correlate_one(file, opts);
catch failure
  r = correlate_blank(file);
  r.error = struct('identifier', failure.identifier, 'message', failure.message);
  try
    korvane('e');   % a failure in mid-replay leaves nothing running
  catch
  end
end
