function lines = memo_write(r)
%MEMO_WRITE  How the result was measured, as lines of text for a header.
kept = sum(r.valid);
lines = {sprintf('korvane %s %s, %d segments, %d kept', r.mode, r.kind, numel(r.valid), kept), ...
  sprintf('started %s, %.6f s, bin time %.6g s', r.started, r.elapsed, r.binTime), ...
  ['settings ' r.settings], r.module, ['written by korvane ' korvane_version()]};
if r.partial
  lines{end + 1} = 'partial: the measurement was interrupted';
end
% All the photons over all the time, which the trace's windows alone miss.
lines{end + 1} = sprintf('count rate [kHz]: %.6f, %.6f', r.countRate / 1000);
