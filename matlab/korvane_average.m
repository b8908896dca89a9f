function r = korvane_average(results)
%KORVANE_AVERAGE  One result from several measurements or files of the same kind.
%
%   r = korvane_average(RESULTS)
%
%   RESULTS is a struct array or a cell array of result structs (from
%   korvane_measure, korvane_correlate or korvane_import) of the same mode,
%   kind and lag axis and the same histogram bin time. r is a result struct
%   like theirs: its segments are all their segments, in order, G the mean
%   of all the valid ones and Gsem their standard error of the mean, so
%   korvane_fit's jackknife runs over every segment of every input. The
%   segments each input left out stay out (r.valid); the histogram and the
%   count rates are those of the valid segments, the trace all of them one
%   after another, elapsed the time of all of them.
%
%   Results of lifetime filters (korvane_correlate's Lifetimes or
%   Patterns) of the same components are pooled with each input's
%   components' rates; r.components are theirs and r.filters the first
%   input's, with .photons summed over the inputs and .share the pooled
%   one, so that korvane_fit's counts per molecule are the components'.
%
%   Entries of korvane_correlate that failed (a non-empty error) are left
%   out with the warning korvane:averageSkipped. Inputs that do not match
%   are refused with korvane:averageMismatch, naming the difference and the
%   inputs that differ.
%
%   r.sources lists where each input came from (its file, or when it was
%   started) and r.sourceOf gives for every segment the input it came from.
%   Of recorded files (korvane_correlate) r.instrumentLag is the largest of
%   theirs, so korvane_fit's default lag range starts above every one.
%
%   EXAMPLE
%
%     r = korvane_correlate('recordings', 'Mode', 'dual');
%     pooled = korvane_average(r);
%     f = korvane_fit(pooled, '3D', 'Column', 'ch1xch1');
%
%   See also KORVANE_CORRELATE, KORVANE_MEASURE, KORVANE_FIT.
if nargin < 1
  error('korvane:missingInput', 'korvane_average: give the results to average, as in korvane_average(r).');
end
if isstruct(results)
  results = num2cell(results);
elseif ~iscell(results)
  error('korvane:notResult', 'korvane_average: the input must be a struct array or a cell array of result structs.');
end
kept = {};
for k = 1:numel(results)
  q = results{k};
  kv.result.check(q, 'average', 'korvane_average', k);
  if isfield(q, 'error') && isstruct(q.error) && isfield(q.error, 'message') && ~isempty(q.error.message)
    warning('korvane:averageSkipped', 'korvane_average: input %d (%s) failed and is left out: %s', k, ...
      source_of(q), q.error.message);
    continue;
  end
  kept{end + 1} = q; %#ok<AGROW>
  number(numel(kept)) = k; %#ok<AGROW>
end
if isempty(kept)
  error('korvane:averageMismatch', 'korvane_average: there is no result to average.');
end
first = kept{1};
for k = 2:numel(kept)
  check_same(first, kept{k}, number(1), number(k));
end

segments = struct('G', {}, 'countRate', {}, 'elapsed', {}, 'trace', {}, 'histogram', {}, 'settings', {});
valid = false(1, 0);
sourceOf = zeros(1, 0);
offset = 0;
% Lifetime filters: each input's segments are pooled with its own
% components' rates (its filters' shares of its detectors' photons).
filtered = ~isempty(filters_of(first));
shares = zeros(2, 2, 0);
for k = 1:numel(kept)
  q = kept{k};
  if filtered
    shares = cat(3, shares, repmat(q.filters.share, [1 1 numel(q.segments)]));
  end
  for j = 1:numel(q.segments)
    one = q.segments(j);
    segment.G = one.G;
    segment.countRate = one.countRate;
    segment.elapsed = one.elapsed;
    segment.trace = one.trace;
    segment.trace.time = one.trace.time + offset;   % each input after the one before
    segment.histogram = one.histogram;
    segment.settings = '';
    if isfield(one, 'settings')
      segment.settings = one.settings;
    end
    segments(end + 1) = segment; %#ok<AGROW>
  end
  valid = [valid logical(q.valid(:)')]; %#ok<AGROW>
  sourceOf = [sourceOf repmat(number(k), 1, numel(q.segments))]; %#ok<AGROW>
  offset = offset + sum([q.segments.elapsed]);
end

s.tau = first.tau;
s.columns = first.columns;
s.binTime = first.histogram.binTime;
s.mode = first.mode;
s.kind = first.kind;
s.settings = field_or(first, 'settings', '');
s.started = field_or(first, 'started', '');
s.module = field_or(first, 'module', '');
% How far the inputs' devices fell behind real time, summed.
s.behind = 0;
s.behindDone = sum(cellfun(@(q) field_or(q, 'behindRealTime', 0), kept));
share = [];
if filtered
  share = shares;
end
r = kv.result.build(s, segments, false, false, valid, share);
if filtered
  % The components of all the inputs: the first input's filters, with the
  % photons of every input and the shares of the pooled detectors' rates,
  % so that r.countRate * r.filters.share is the mean of the components'
  % rates over the valid segments.
  r.components = first.components;
  r.filters = first.filters;
  if all(cellfun(@(q) isfield(q.filters, 'photons'), kept))
    r.filters.photons = 0;
    for k = 1:numel(kept)
      r.filters.photons = r.filters.photons + kept{k}.filters.photons;
    end
  end
  used = find(r.valid);
  rates = kv.measure.segment_rates(segments(used), s.binTime);
  weights = [segments(used).elapsed];
  photons = zeros(2, 1);
  counted = zeros(2, 2);
  for n = 1:numel(used)
    photons = photons + weights(n) * rates(n, :)';
    counted = counted + weights(n) * diag(rates(n, :)) * shares(:, :, used(n));
  end
  if all(photons > 0)
    r.filters.share = counted ./ repmat(photons, 1, 2);
  end
end
r.sources = cellfun(@source_of, kept, 'UniformOutput', false);
r.sourceOf = sourceOf;
% Recorded files: the fit's default lag range starts above every input's instrument.
lags = cellfun(@(q) field_or(q, 'instrumentLag', 0), kept);
if any(lags > 0)
  r.instrumentLag = max(lags);
end


function check_same(a, b, na, nb)
differ = '';
if ~strcmp(a.mode, b.mode)
  differ = sprintf('the modes differ: ''%s'' in input %d, ''%s'' in input %d', a.mode, na, b.mode, nb);
elseif ~strcmp(a.kind, b.kind)
  differ = sprintf('the kinds differ: ''%s'' in input %d, ''%s'' in input %d', a.kind, na, b.kind, nb);
elseif ~isequal(a.columns, b.columns)
  differ = sprintf('the columns differ: %s in input %d, %s in input %d', strjoin(a.columns, ' '), na, ...
    strjoin(b.columns, ' '), nb);
elseif numel(a.tau) ~= numel(b.tau) || any(abs(a.tau(:) - b.tau(:)) > 1e-9 * abs(a.tau(:)))
  differ = sprintf('the lag axes differ: %d lags up to %.6g s in input %d, %d up to %.6g s in input %d', ...
    numel(a.tau), max(a.tau), na, numel(b.tau), max(b.tau), nb);
elseif abs(a.histogram.binTime - b.histogram.binTime) > 1e-15
  differ = sprintf('the histogram bin times differ: %.6g s in input %d, %.6g s in input %d', ...
    a.histogram.binTime, na, b.histogram.binTime, nb);
elseif ~isequal(isempty(filters_of(a)), isempty(filters_of(b))) || ...
    (~isempty(filters_of(a)) && ~isequal(a.components, b.components))
  differ = sprintf('the lifetime filters'' components differ: %s in input %d, %s in input %d', ...
    components_text(a), na, components_text(b), nb);
elseif ~isequal(size(a.G, 2), size(b.G, 2)) || numel(a.segments) ~= numel(a.valid) || ...
    numel(b.segments) ~= numel(b.valid)
  differ = sprintf('input %d or %d does not hold one valid flag per segment', na, nb);
end
if ~isempty(differ)
  error('korvane:averageMismatch', 'korvane_average: %s; average only results of the same mode, kind and lags.', differ);
end


function text = components_text(q)
text = 'none';
if ~isempty(filters_of(q))
  text = ['{' strjoin(q.components, ', ') '}'];
end


function f = filters_of(q)
% The lifetime filters of a result of korvane_correlate, [] for any other.
f = [];
if isfield(q, 'filters') && isstruct(q.filters) && isscalar(q.filters) && isfield(q.filters, 'share')
  f = q.filters;
end


function value = field_or(q, name, default)
value = default;
if isfield(q, name)
  value = q.(name);
end


function text = source_of(q)
if isfield(q, 'file') && ischar(q.file) && ~isempty(q.file)
  text = q.file;
elseif isfield(q, 'started') && ischar(q.started)
  text = q.started;
else
  text = '';
end
