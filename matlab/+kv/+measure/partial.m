function [r, complete] = partial(s, current)
%PARTIAL  The result (marked partial) of a measurement that ended
%   early: the segments complete so far (s.segments) and current, the one
%   running when it ended ([] for none). current counts in G when its whole
%   span was measured (however the end fell on it), or when there is no
%   complete segment; otherwise it is in r.segments only. complete is the
%   number of complete segments.
segments = s.segments;
complete = numel(segments);
usable = true(1, numel(segments));
if ~isempty(current) && current.elapsed > 0
  whole = s.runDone || current.elapsed >= s.span * (1 - 1e-9);
  complete = complete + whole;
  usable(end + 1) = whole || isempty(segments);
  if isempty(segments)
    segments = current;
  else
    segments(end + 1) = current;
  end
end
r = kv.result.build(s, segments, s.reject, true, usable);
