function r = assemble(info)
%ASSEMBLE  A result struct (kv.result.make) from what a file held. info
%   has tau (s), G (L x C, tending to 1), columns, and optionally Gsem,
%   segmentG (L x C x S), time and rate (trace, s and counts/s, rate n x 2),
%   mode, kind, elapsed, binTime, settings, started, module, countRate,
%   partial, valid. What the file left out is derived from what it held
%   where it can be, else as kv.result.make has it.
info = filled(info);
for c = 2:numel(info.columns)
  if any(strcmp(info.columns{c}, info.columns(1:c - 1)))
    error('korvane:importFormat', 'korvane_import: the file holds the correlation %s twice.', info.columns{c});
  end
end
info = in_table_order(info);
info = derived(info);
trace = struct('time', info.time(:), 'rate', info.rate);
device = kv.device.facts();
r = kv.result.make(struct('tau', info.tau, 'G', info.G, 'Gsem', info.Gsem, 'columns', {info.columns}, ...
  'trace', trace, 'histogram', struct('counts', NaN(device.histogramBins, 2), 'binTime', info.binTime), ...
  'countRate', info.countRate, 'elapsed', info.elapsed, 'mode', info.mode, 'kind', info.kind, ...
  'binTime', info.binTime, 'settings', info.settings, 'started', info.started, 'module', info.module, ...
  'segments', segments_of(info, trace), 'valid', info.valid, 'partial', info.partial));
if isfield(info, 'components')
  r.components = info.components;   % the names of lifetime filters' components
  if isfield(info, 'share') && all(isfinite(info.share(:)))
    % What the components' rates are made of (kv.result.channel_rates);
    % the filters themselves are not in the file.
    r.filters = struct('components', {info.components}, 'share', info.share);
  end
end


function info = filled(info)
% Every optional part, empty when the file did not hold it.
defaults = struct('Gsem', [], 'segmentG', [], 'time', zeros(0, 1), 'rate', zeros(0, 2), ...
  'mode', '', 'kind', '', 'elapsed', NaN, 'binTime', NaN, 'settings', '', 'started', '', ...
  'module', '', 'countRate', [], 'partial', false, 'valid', []);
names = fieldnames(defaults);
for p = 1:numel(names)
  if ~isfield(info, names{p}) || isempty(info.(names{p}))
    info.(names{p}) = defaults.(names{p});
  end
end
if isempty(info.Gsem)
  info.Gsem = NaN(numel(info.tau), numel(info.columns));
end


function info = in_table_order(info)
% The columns in the order the mode and kind give them, when known.
if isempty(info.mode) || isempty(info.kind)
  return;
end
canonical = kv.result.column_labels(info.mode, info.kind);
if isempty(setxor(canonical, info.columns))
  [~, order] = ismember(canonical, info.columns);
  info.columns = canonical;
  info.G = info.G(:, order);
  info.Gsem = info.Gsem(:, order);
  if ~isempty(info.segmentG)
    info.segmentG = info.segmentG(:, order, :);
  end
end


function info = derived(info)
% What the file did not say but what it held tells: the valid segments
% (all), Gsem (over the valid segments), the count rates (the trace's
% means), the measurement time (the trace's end), the mode (of the most
% columns the file fills) and the kind (auto when the first column is a
% channel's auto-correlation).
S = segment_count(info);
if S >= 1 && isempty(info.valid)
  info.valid = true(1, S);
end
if S >= 2 && all(isnan(info.Gsem(:)))
  kept = info.segmentG(:, :, info.valid);
  if size(kept, 3) >= 2
    info.Gsem = std(kept, 0, 3) / sqrt(size(kept, 3));
  end
end
if isempty(info.countRate)
  info.countRate = NaN(1, 2);
  for c = 1:2
    known = info.rate(~isnan(info.rate(:, c)), c);
    if ~isempty(known)
      info.countRate(c) = mean(known);
    end
  end
end
if isnan(info.elapsed) && ~isempty(info.time)
  info.elapsed = info.time(end);
end
if isempty(info.mode)
  device = kv.device.facts();
  info.mode = device.modes(find([device.modes.columns] <= max(numel(info.columns), 1), 1, 'last')).name;
end
if isempty(info.kind)
  [a, b] = kv.result.channels(info.columns, 1);
  info.kind = 'cross';
  if a == b && strcmp(kv.result.label_of([a b]), info.columns{1})
    info.kind = 'auto';
  end
end
if S == 0
  info.valid = true;
end


function S = segment_count(info)
% No segments when the file held none: size() of an empty array along the
% third dimension would still say 1.
S = 0;
if ~isempty(info.segmentG)
  S = size(info.segmentG, 3);
end


function segments = segments_of(info, trace)
% The file's segments, or its G as the one segment when it held none; a
% lone segment has the trace.
segmentG = info.segmentG;
if isempty(segmentG)
  segmentG = info.G;
end
S = size(segmentG, 3);
segments = struct('G', {}, 'countRate', {}, 'elapsed', {}, 'trace', {});
for k = 1:S
  segments(k).G = segmentG(:, :, k);
  segments(k).countRate = info.countRate;
  segments(k).elapsed = info.elapsed / S;
  segments(k).trace = struct('time', zeros(0, 1), 'rate', zeros(0, 2));
end
if S == 1
  segments(1).trace = trace;
end
