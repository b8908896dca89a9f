function c = fccs_curves(r)
%FCCS_CURVES  The three curves korvane_fccs fits, as one result struct:
%   ch1xch1 (green), ch2xch2 (red) and the cross-correlation, the mean of
%   ch1xch2 and ch2xch1, labelled 'ch1xch2', with the valid segments' G
%   alike, so that korvane_fit's jackknife leaves a segment out of all three.
%   r: one quad-mode result, or [autoResult crossResult] of dual mode (their
%   k-th valid segments paired).
if ~isstruct(r) || ~any(numel(r) == [1 2])
  refuse();
end
for k = 1:numel(r)
  kv.result.check(r(k), 'fit', 'korvane_fccs');
end
if numel(r) == 1
  autoResult = r;
  crossResult = r;
else
  autoResult = r(1);
  crossResult = r(2);
  if numel(autoResult.tau) ~= numel(crossResult.tau) || any(autoResult.tau(:) ~= crossResult.tau(:))
    error('korvane:fccs:notResult', ...
      'korvane_fccs: the two results have different lag axes: pass two dual-mode results, auto then cross');
  end
end
green = column_of(autoResult, 'ch1xch1');
red = column_of(autoResult, 'ch2xch2');
forward = column_of(crossResult, 'ch1xch2');
backward = column_of(crossResult, 'ch2xch1');
pick = @(G) [G(:, green) G(:, red) (G(:, forward) + G(:, backward)) / 2];
autoSegments = kv.fit.valid_segments(autoResult);
crossSegments = kv.fit.valid_segments(crossResult);
count = min(numel(autoSegments), numel(crossSegments));
L = numel(autoResult.tau);
binTime = [];
if isfield(autoResult, 'binTime')
  binTime = autoResult.binTime;
end
c = struct('tau', double(autoResult.tau(:)), 'G', [], 'Gsem', NaN(L, 3), ...
  'columns', {{'ch1xch1', 'ch2xch2', 'ch1xch2'}}, 'countRate', autoResult.countRate, ...
  'elapsed', autoResult.elapsed, 'binTime', binTime, ...
  'segments', struct('G', {}, 'elapsed', {}, 'countRate', {}, 'histogram', {}), 'valid', true(1, 0));
% Named as the result is, so that a fit of these curves names its source.
if isfield(autoResult, 'file') && ischar(autoResult.file)
  c.file = autoResult.file;
elseif isfield(autoResult, 'started') && ischar(autoResult.started)
  c.started = autoResult.started;
end
% Lifetime filters: the channels are components, with their names and rates.
if isfield(autoResult, 'filters') && isstruct(autoResult.filters) && ~isempty(autoResult.filters)
  c.filters = autoResult.filters;
  c.components = autoResult.components;
end
if count == 0
  % No segments (an imported curve): the curves as they are; the cross's
  % error as if its two directions were independent.
  c.G = pick(double(autoResult.G));
  if isfield(autoResult, 'Gsem') && isfield(crossResult, 'Gsem') && ~isempty(autoResult.Gsem)
    c.Gsem = [autoResult.Gsem(:, [green red]), ...
      hypot(crossResult.Gsem(:, forward), crossResult.Gsem(:, backward)) / 2];
  end
  return;
end
G = [autoSegments(1:count).G];
X = [crossSegments(1:count).G];
autoColumns = size(autoResult.G, 2);
crossColumns = size(crossResult.G, 2);
stack = zeros(L, 3, count);
for n = 1:count
  a = G(:, (n - 1) * autoColumns + (1:autoColumns));
  x = X(:, (n - 1) * crossColumns + (1:crossColumns));
  stack(:, :, n) = [a(:, green) a(:, red) (x(:, forward) + x(:, backward)) / 2];
  % The segment's rates and times, for the pooling over the whole
  % measurement (a pair's cross-correlation is pooled with the rates of
  % the auto-correlation's segment, the same sample's).
  c.segments(n).G = stack(:, :, n);
  c.segments(n).elapsed = field_of(autoSegments(n), 'elapsed');
  c.segments(n).countRate = field_of(autoSegments(n), 'countRate');
  c.segments(n).histogram = field_of(autoSegments(n), 'histogram');
end
c.valid = true(1, count);
c.G = NaN(L, 3);
[rates, times] = kv.measure.segment_rates(c.segments, binTime);
rates = kv.result.channel_rates(c, rates);
for k = 1:3
  [a, b] = kv.result.channels(c, k);
  [c.G(:, k), c.Gsem(:, k)] = kv.result.pool(reshape(stack(:, k, :), L, count), rates(:, a)', rates(:, b)', times);
end

function k = column_of(r, label)
k = [];
if isfield(r, 'columns') && iscell(r.columns)
  k = find(strcmp(r.columns, label), 1);
end
if isempty(k)
  refuse();
end

function refuse()
error('korvane:fccs:notResult', ...
  ['korvane_fccs: the first input must be a quad-mode result (columns ch1xch1, ch2xch2, ch1xch2 and ' ...
   'ch2xch1), or a pair [autoResult crossResult] of dual-mode results of the same sample']);

function v = field_of(s, name)
v = [];
if isfield(s, name)
  v = s.(name);
end
