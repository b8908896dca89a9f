function s = measure_start_segment(s, number)
%MEASURE_START_SEGMENT  Starts segment number of session s: a new
%   measurement (variant 1) of the session's kind with its own seed.
starts = struct('auto', 'a', 'cross', 'c');
s.segmentSettings = measure_seed(s.settings, number);
s.windows = zeros(0, 2);
s.elapsed = 0;
s.running = true;
measure_session('set', s);
% What the virtual correlator notes from now on belongs to this start.
measure_device_messages('clear');
korvane(starts.(s.kind), s.binTime, s.segmentSettings);
