function lines = memo_write(r)
%MEMO_WRITE  How the result was measured, as lines of text for a header;
%   a control character in a name or setting is escaped (kv.formats.escaped),
%   as are the quotes and semicolons that end a memo in some formats, so
%   that each stays one line and reads back whole.
kept = sum(r.valid);
lines = {sprintf('korvane %s %s, %d segments, %d kept', r.mode, r.kind, numel(r.valid), kept), ...
  sprintf('started %s, %.6f s, bin time %.6g s', r.started, r.elapsed, r.binTime), ...
  ['settings ' r.settings], r.module, ['written by korvane ' korvane_version()]};
if r.partial
  lines{end + 1} = 'partial: the measurement was interrupted';
end
% All the photons over all the time, which the trace's windows alone miss.
lines{end + 1} = sprintf('count rate [kHz]: %.6f, %.6f', r.countRate / 1000);
lines = cellfun(@(line) kv.formats.escaped(line, '";'), lines, 'UniformOutput', false);
