function r = assemble(info)
%ASSEMBLE  A result struct from what a file held. info has tau (s),
%   G (L x C, tending to 1), columns, and optionally Gsem, segmentG (L x C x
%   S), time and rate (trace, s and counts/s, rate n x 2), mode, kind,
%   elapsed, binTime, settings, started, module, countRate, partial, valid.
%   What the file left out is as kv.result.make has it, or derived from
%   what it held.
defaults = struct('Gsem', [], 'segmentG', [], 'time', zeros(0, 1), 'rate', zeros(0, 2), ...
  'mode', '', 'kind', '', 'elapsed', NaN, 'binTime', NaN, 'settings', '', 'started', '', ...
  'module', '', 'countRate', [], 'partial', false, 'valid', []);
names = fieldnames(defaults);
for p = 1:numel(names)
  if ~isfield(info, names{p}) || isempty(info.(names{p}))
    info.(names{p}) = defaults.(names{p});
  end
end
L = numel(info.tau);
C = numel(info.columns);
if isempty(info.Gsem)
  info.Gsem = NaN(L, C);
end
% The columns in the order the mode and kind give them, when known.
if ~isempty(info.mode) && ~isempty(info.kind)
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
end
% No segments when the file held none: size() of an empty array along the
% third dimension would still say 1.
S = 0;
if ~isempty(info.segmentG)
  S = size(info.segmentG, 3);
end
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
labels = sort(info.columns);
device = kv.device.facts();
if isempty(info.mode)
  % The mode of the most columns the file fills.
  info.mode = device.modes(find([device.modes.columns] <= max(C, 1), 1, 'last')).name;
end
if isempty(info.kind)
  % Auto when the first column is a channel's auto-correlation.
  [a, b] = kv.result.channels(info.columns, 1);
  info.kind = 'cross';
  if a == b && strcmp(kv.result.label_of([a b]), info.columns{1})
    info.kind = 'auto';
  end
end
if S == 0
  info.segmentG = info.G;
  S = 1;
  info.valid = true;
end
trace = struct('time', info.time(:), 'rate', info.rate);
segments = struct('G', {}, 'countRate', {}, 'elapsed', {}, 'trace', {});
for k = 1:S
  segments(k).G = info.segmentG(:, :, k);
  segments(k).countRate = info.countRate;
  segments(k).elapsed = info.elapsed / S;
  segments(k).trace = struct('time', zeros(0, 1), 'rate', zeros(0, 2));
end
if S == 1
  segments(1).trace = trace;
end
if numel(labels) ~= numel(unique(labels))
  error('korvane:importFormat', 'korvane_import: the file holds the correlation %s twice.', labels{1});
end
r = kv.result.make(struct('tau', info.tau, 'G', info.G, 'Gsem', info.Gsem, 'columns', {info.columns}, ...
  'trace', trace, 'histogram', struct('counts', NaN(device.histogramBins, 2), 'binTime', info.binTime), ...
  'countRate', info.countRate, 'elapsed', info.elapsed, 'mode', info.mode, 'kind', info.kind, ...
  'binTime', info.binTime, 'settings', info.settings, 'started', info.started, 'module', info.module, ...
  'segments', segments, 'valid', info.valid, 'partial', info.partial));
