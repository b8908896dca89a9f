function r = assemble(info)
%ASSEMBLE  A result struct from what a file held. info has tau (s),
%   G (L x C, tending to 1), columns, and optionally Gsem, segmentG (L x C x
%   S), time and rate (trace, s and counts/s, rate n x 2), mode, kind,
%   elapsed, binTime, settings, started, module, countRate, partial.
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
r.tau = info.tau(:);
r.G = info.G;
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
r.Gsem = info.Gsem;
r.columns = info.columns;
r.trace.time = info.time(:);
r.trace.rate = info.rate;
device = kv.device.facts();
r.histogram.counts = NaN(device.histogramBins, 2);
r.histogram.binTime = info.binTime;
if isempty(info.countRate)
  info.countRate = NaN(1, 2);
  for c = 1:2
    known = info.rate(~isnan(info.rate(:, c)), c);
    if ~isempty(known)
      info.countRate(c) = mean(known);
    end
  end
end
r.countRate = info.countRate;
if isnan(info.elapsed) && ~isempty(info.time)
  info.elapsed = info.time(end);
end
r.elapsed = info.elapsed;
labels = sort(info.columns);
if isempty(info.mode)
  modes = {'single', 'dual', 'dual', 'quad'};
  info.mode = modes{min(C, 4)};
end
if isempty(info.kind)
  info.kind = 'auto';
  if ~strcmp(info.columns{1}, 'ch1xch1') && ~strcmp(info.columns{1}, 'ch2xch2')
    info.kind = 'cross';
  end
end
r.mode = info.mode;
r.kind = info.kind;
r.binTime = info.binTime;
r.settings = info.settings;
r.started = info.started;
r.module = info.module;
if S == 0
  info.segmentG = info.G;
  S = 1;
  info.valid = true;
end
segments = struct('G', {}, 'countRate', {}, 'elapsed', {}, 'trace', {});
for k = 1:S
  segments(k).G = info.segmentG(:, :, k);
  segments(k).countRate = r.countRate;
  segments(k).elapsed = r.elapsed / S;
  segments(k).trace = struct('time', zeros(0, 1), 'rate', zeros(0, 2));
end
if S == 1
  segments(1).trace = r.trace;
end
r.segments = segments;
r.valid = logical(info.valid(:)');
r.partial = logical(info.partial);
if numel(labels) ~= numel(unique(labels))
  error('korvane:importFormat', 'korvane_import: the file holds the correlation %s twice.', labels{1});
end
