function [parts, file] = file_parts(caller, settings, duration, count)
%FILE_PARTS  The parts a measurement of duration seconds in count
%   segments runs as, when the device keeps to them itself: for a recorded
%   file (source=file) consecutive parts of it from its start= on, and for a
%   run as fast as the threads go (pace=fast) its length. parts is count x
%   2 (start in the file, NaN for a simulated sample; duration), [] when the
%   segments are timed by the clock. file is true for a recorded file.
file = strcmp(kv.device.start_text(settings, 'source'), 'file');
fast = strcmp(kv.device.start_text(settings, 'pace'), 'fast');
parts = [];
if ischar(kv.device.start_text(settings, 'duration'))
  error('korvane:badSettings', ...
    '%s: the measurement''s duration is the first input; leave duration= out of Settings.', caller);
end
if ischar(kv.device.start_text(settings, 'record')) && count > 1
  % Every segment is a start of its own, and a recording never overwrites.
  error('korvane:badSettings', ...
    '%s: record= writes the photons of one start to a new file: give ''Segments'', 1 (korvane_correlate splits the recording into segments).', ...
    caller);
end
if ~file && ~fast
  return;
end
span = duration / count;
parts = [NaN(count, 1), repmat(span, count, 1)];
if file
  first = 0;
  given = kv.device.start_text(settings, 'start');
  if ischar(given)
    first = str2double(given);
    if ~(first >= 0)
      error('korvane:badSettings', '%s: start= in Settings must be a time in seconds from 0 on.', caller);
    end
  end
  parts(:, 1) = first + (0:count - 1)' * span;
end
