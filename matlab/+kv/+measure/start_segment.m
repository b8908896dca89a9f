function s = start_segment(s, number)
%START_SEGMENT  Starts segment number of session s: a new
%   measurement (variant 1) of the session's kind with its own seed, and
%   with s.parts (S x 2: start in the file, NaN for none, and duration in
%   seconds) the part of the recording or the run's length the device
%   keeps to.
s.segmentSettings = kv.measure.seed(s.settings, number);
if isfield(s, 'parts') && ~isempty(s.parts)
  % Consecutive parts of a recorded file (or of a fast run): the device
  % begins and ends each one itself.
  [~, first, last] = kv.device.start_text(s.segmentSettings, 'start');
  if ~isempty(first)
    s.segmentSettings(first - numel('start='):last) = [];   % the part's own start replaces it
  end
  s.segmentSettings = [s.segmentSettings kv.measure.part_text(s.parts(number, :))];
end
s.windows = zeros(0, 2);
s.elapsed = 0;
s.running = false;
s.starting = true;   % an interrupt now stops the correlator but keeps nothing of this segment
s.runDone = false;
s.latest = [];
s.behindDone = s.behindDone + s.behind;
s.behind = 0;
s.wallStart = [];
s.replayEnded = '';  % a replay that ends early in this start is told anew
kv.measure.session('set', s);
% What the virtual correlator notes from now on belongs to this start.
kv.device.messages('clear');
device = kv.device.facts();
korvane(device.kinds(strcmp({device.kinds.name}, s.kind)).letter, s.binTime, s.segmentSettings);
% Measurement time runs from the start; against this the readouts tell
% whether the device keeps up with real time.
s.wallStart = tic;
s.starting = false;
s.running = true;
kv.measure.session('set', s);
