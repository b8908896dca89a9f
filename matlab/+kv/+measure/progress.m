function s = progress(s, segment, number, total, force)
%PROGRESS  A line with the elapsed time and the count rates, at most
%   once a second of wall-clock time (and whenever force is true), and how
%   far the measurement time has fallen behind the wall clock when it has.
if ~s.progress
  return;
end
if ~force && ((~isempty(s.lastPrint) && toc(s.lastPrint) < 1) || segment.elapsed <= 0)
  % Nothing measured yet, so no rate to show.
  return;
end
s.lastPrint = tic;
rates = sprintf('%.1f', segment.countRate(1) / 1000);
if ~isnan(segment.countRate(2))
  rates = [rates sprintf(' / %.1f', segment.countRate(2) / 1000)];
end
late = '';
if kv.measure.behind(s.behind, segment.elapsed) || kv.measure.behind(s.behindDone + s.behind, s.offset + segment.elapsed)
  late = sprintf(', %.1f s behind real time', s.behindDone + s.behind);
end
if total > 1
  fprintf('%s: segment %d of %d, %.1f s, %.1f s in all, %s kHz%s\n', s.caller, number, total, ...
    segment.elapsed, s.offset + segment.elapsed, rates, late);
else
  fprintf('%s: %.1f s, %s kHz%s\n', s.caller, s.offset + segment.elapsed, rates, late);
end
