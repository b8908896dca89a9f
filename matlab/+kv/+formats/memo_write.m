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
% An average names every result it holds: its settings line is the first's.
if isfield(r, 'sources') && iscell(r.sources)
  for k = 1:numel(r.sources)
    lines{end + 1} = sprintf('source %d of %d: %s', k, numel(r.sources), r.sources{k}); %#ok<AGROW>
  end
end
% Lifetime filters: channel k is component k, named so (a comma in a name
% escaped, as the names are separated by commas).
if isfield(r, 'components') && iscellstr(r.components) && ~isempty(r.components)
  names = cellfun(@(name) kv.formats.escaped(name, ','), r.components, 'UniformOutput', false);
  lines{end + 1} = ['components: ' strjoin(names, ', ')];
  if isfield(r, 'filters') && isstruct(r.filters) && isscalar(r.filters) && isfield(r.filters, 'share') && ...
      isequal(size(r.filters.share), [2 2])
    % Of each detector's photons, components 1's and 2's (d1 k1, d2 k1,
    % d1 k2, d2 k2): the components' rates, kv.result.channel_rates.
    lines{end + 1} = sprintf('component shares: %.17g, %.17g, %.17g, %.17g', r.filters.share);
  end
end
% All the photons over all the time, which the trace's windows alone miss.
lines{end + 1} = sprintf('count rate [kHz]: %.6f, %.6f', r.countRate / 1000);
lines = cellfun(@(line) kv.formats.escaped(line, '";'), lines, 'UniformOutput', false);
