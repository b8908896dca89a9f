function s = start_segment(s, number)
%START_SEGMENT  Starts segment number of the measurement s (a
%   kv.measure.Session): s.start_segment(number).
s.start_segment(number);
