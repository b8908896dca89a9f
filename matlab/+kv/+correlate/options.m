function opts = options(args)
%OPTIONS  Checks the Name, Value pairs of korvane_correlate.
%   opts = kv.correlate.options(args) returns every option with its default
%   filled in (fields mode, kind, binTime, detectors, segments, range,
%   gates, windows, lifetimes, patterns, components, reject, progress,
%   settings, parallel; crossByDefault: true when neither Mode nor Kind
%   was given; filtered: true with Lifetimes or Patterns), or raises a
%   korvane:... error that says what to pass. The measurement's own options
%   are those of kv.options.measure_table; Kind also takes 'pie'. Nothing
%   is sent to the correlator here: what needs the file (its micro times,
%   the length of its decay) is checked by kv.correlate.filters before the
%   file's replay starts.
caller = 'korvane_correlate';
measure = kv.options.measure_table(caller);
row = @(name) measure(strcmp(measure(:, 1), name), :);
kind = row('Kind');
device = kv.device.facts();
kinds = [{device.kinds.name} {'pie'}];
kind(3:4) = {@(value) ischar(value) && size(value, 1) == 1 && any(strcmpi(value, kinds)), ...
  {'korvane:badKind', sprintf('%s: Kind must be one of %s.', caller, kv.options.quoted(kinds))}};
table = [
  row('Mode'); kind; row('BinTime')
  {'Detectors', [], @(value) isnumeric(value) && numel(value) == 2 && isreal(value) && all(isfinite(value)) && ...
      all(value == round(value)) && all(value >= 0 & value <= 255) && value(1) ~= value(2), ...
    {'korvane:badDetectors', [caller ': Detectors must be the file''s two channels for detectors 1 and 2, two different whole ' ...
      'numbers from 0 to 255, as in [1 2].']}, @(value) double(value(:)')}
  row('Segments')
  {'Range', [], @(value) isnumeric(value) && numel(value) == 2 && isreal(value) && all(isfinite(value)) && ...
      value(1) >= 0 && value(2) > value(1), ...
    {'korvane:badRange', [caller ': Range must be [t0 t1], the seconds of the file to correlate, with 0 <= t0 < t1, as in [0 5].']}, ...
    @(value) double(value(:)')}
  % Per detector a window of micro times, ns after the sync: one row for both
  % detectors or a row each.
  {'Gates', [], @(value) (isnumeric(value) && isempty(value)) || isnumeric(value) && isreal(value) && ismember(size(value, 1), [1 2]) && ...
      size(value, 2) == 2 && all(isfinite(value(:))) && all(value(:) >= 0 & value(:) <= 1e6) && ...
      all(value(:, 1) ~= value(:, 2)), ...
    {'korvane:badGates', [caller ': Gates must be [from to] in ns after the sync for both detectors, or ' ...
      '[from1 to1; from2 to2] for each, with from ~= to (to below from: the window wraps past the period''s end), ' ...
      'as in [1 25; 25 50].']}, @gates_per_detector}
  % Pulsed interleaved excitation: laser 1's window on detector 1, laser
  % 2's on detector 2.
  {'Windows', [], @(value) isnumeric(value) && isreal(value) && isequal(size(value), [2 2]) && ...
      all(isfinite(value(:))) && all(value(:) >= 0 & value(:) <= 1e6) && all(value(:, 1) ~= value(:, 2)), ...
    {'korvane:badWindows', [caller ': Windows must be [from1 to1; from2 to2] in ns after the sync: laser 1''s ' ...
      'window on detector 1 and laser 2''s on detector 2, with from ~= to, as in [0 25; 25 50].']}, @double}
  % Lifetime filtering: the components' decay patterns from their lifetimes
  % or given as data.
  {'Lifetimes', [], @(value) isnumeric(value) && isreal(value) && isvector(value) && numel(value) >= 2 && ...
      numel(value) <= 8 && all(isfinite(value)) && all(value > 0 & value <= 1e3) && ...
      numel(unique(value)) == numel(value), ...
    {'korvane:badLifetimes', [caller ': Lifetimes must be 2 to 8 different lifetimes in ns, each above 0 ' ...
      '(and at most 1000), components 1 and 2 first, as in [1 4].']}, @(value) double(value(:)')}
  {'Patterns', [], @patterns_of_data, ...
    {'korvane:badPatterns', [caller ': Patterns must be n x K (for both detectors) or n x K x 2 (one page ' ...
      'a detector) decay patterns on the file''s micro-time steps, K >= 2 columns of finite values >= 0, ' ...
      'each with counts, n at most 65536, no column a multiple or a sum of the others (components 1 and 2 ' ...
      'first), as the columns of r.decay.counts of reference measurements.']}, @patterns_per_detector}
  {'Components', {}, @(value) iscellstr(value) && ~isempty(value) && numel(value) <= 8 && ...
      all(cellfun(@(name) size(name, 1) == 1 && ~isempty(strtrim(name)), value)) && ...
      numel(unique(value)) == numel(value), ...
    {'korvane:badComponents', [caller ': Components must be a cell of different names, one a component ' ...
      '(a pattern or lifetime), as in {''fast'', ''slow''}.']}, @(value) value(:)'}
  row('Reject'); row('Progress')
  {'Settings', '', @(value) detector_settings(caller, value), ...
    {'korvane:badSettings', [caller ': Settings must be a text of the detector model''s keys, such as ''deadTime=50e-9 afterpulsing=0.01''.']}, ...
    @none_as_empty}
  % true, false, (Octave) the number of workers, or the parallel package's
  % connections to the servers of a cluster.
  {'Parallel', false, @(value) isa(value, 'pconnections') || ((islogical(value) || isnumeric(value)) && ...
      isscalar(value) && isreal(value) && value >= 0 && value <= 1024 && value == round(value)), ...
    {'korvane:badParallel', [caller ': Parallel must be true or false (or a number of workers).']}, @workers}
];
refusals = kv.options.layer_refusals(caller, [caller '(file, ''Mode'', ''dual'')'], strjoin(table(:, 1)', ', '));
[opts, given] = kv.options.parse(table, args, refusals);
% Without Mode or Kind, a file with two detectors gives their
% cross-correlation (kv.correlate.one_file decides once it knows the file).
opts.crossByDefault = ~any(ismember({'Mode', 'Kind'}, given));
opts = pie_and_filters(caller, opts, given);


function opts = pie_and_filters(caller, opts, given)
% The combinations: PIE windows go with Kind 'pie' alone; filters weigh
% every photon of the file, so they take no gates and no PIE, and the
% lifetimes or patterns are given one way.
opts.filtered = ~isempty(opts.lifetimes) || ~isempty(opts.patterns);
if strcmp(opts.kind, 'pie') && isempty(opts.windows)
  error('korvane:badWindows', ['%s: Kind ''pie'' needs the lasers'' windows: pass ''Windows'', ' ...
    '[from1 to1; from2 to2] in ns (laser 1''s window on detector 1, laser 2''s on detector 2).'], caller);
end
if ~isempty(opts.windows) && ~strcmp(opts.kind, 'pie')
  error('korvane:badWindows', ['%s: Windows are the lasers'' windows of pulsed interleaved excitation: ' ...
    'pass them with ''Kind'', ''pie'' (or give time gates with Gates).'], caller);
end
if ~isempty(opts.windows) && ~isempty(opts.gates)
  error('korvane:badGates', ['%s: with Kind ''pie'' the Windows are the gates: pass Windows or Gates, ' ...
    'not both.'], caller);
end
if ~isempty(opts.lifetimes) && ~isempty(opts.patterns)
  error('korvane:badPatterns', ['%s: give the components'' decays one way: Lifetimes (patterns made from ' ...
    'the file''s own decay) or Patterns (patterns as data), not both.'], caller);
end
if ~opts.filtered
  if ~isempty(opts.components)
    error('korvane:badComponents', ['%s: Components names the components of lifetime filtering: pass it ' ...
      'with Lifetimes or Patterns.'], caller);
  end
  return;
end
if ~isempty(opts.gates) || strcmp(opts.kind, 'pie')
  error('korvane:badGates', ['%s: lifetime filters weigh every photon by its micro time, so they take no ' ...
    'Gates nor Kind ''pie'': leave those out (a pattern that is 0 in a window gives it no weight).'], caller);
end
count = numel(opts.lifetimes) + 1;   % the lifetimes and a uniform pattern
what = 'Lifetimes (and the uniform pattern of the background)';
if ~isempty(opts.patterns)
  count = size(opts.patterns, 2);
  what = 'Patterns';
end
if ~isempty(opts.components) && numel(opts.components) ~= count
  error('korvane:badComponents', '%s: Components names %d components, but %s give %d: name each one.', ...
    caller, numel(opts.components), what, count);
end
if isempty(opts.components)
  opts.components = arrayfun(@(k) sprintf('component %d', k), 1:count, 'UniformOutput', false);
  if ~isempty(opts.lifetimes)
    opts.components = [arrayfun(@(t) sprintf('%.3g ns', t), opts.lifetimes, 'UniformOutput', false), ...
      {'background'}];
  end
end
% Filters give the components' correlations: all four in quad mode unless
% Mode or Kind says otherwise.
if ~any(strcmp('Mode', given))
  opts.mode = 'quad';
end
opts.crossByDefault = false;


function yes = patterns_of_data(value)
yes = isnumeric(value) && isreal(value) && ndims(value) <= 3 && any(size(value, 3) == [1 2]) && ...
  size(value, 2) >= 2 && size(value, 2) <= 8 && size(value, 1) >= size(value, 2) && size(value, 1) <= 65536 && ...
  all(isfinite(value(:))) && all(value(:) >= 0);
if ~yes
  return;
end
for d = 1:size(value, 3)
  page = double(value(:, :, d));
  if any(sum(page, 1) <= 0) || rank(page) < size(page, 2)
    yes = false;
    return;
  end
end


function value = patterns_per_detector(value)
value = double(value);
if size(value, 3) == 1
  value = cat(3, value, value);
end


function value = workers(value)
% true: as many workers as there are cores; false: none (false * Inf is NaN).
if islogical(value)
  if value
    value = Inf;
  else
    value = 0;
  end
end


function value = gates_per_detector(value)
value = double(value);
if isempty(value)
  value = [];
elseif size(value, 1) == 1
  value = [value; value];
end


function value = none_as_empty(value)
if isempty(value)
  value = '';
end


function yes = detector_settings(caller, text)
% Only what the detectors do to the recorded photons (and the threads and
% seed of the replay): the file, its part and its pace are this function's.
% false for a value that is not a text; a key of another kind is refused
% here, naming it.
yes = true;
allowed = {'deadTime', 'deadTime1', 'deadTime2', 'afterpulsing', 'afterpulsing1', 'afterpulsing2', ...
  'afterpulseTime', 'afterpulseTime1', 'afterpulseTime2', 'delay2', 'threads', 'seed'};
if isempty(text) && (ischar(text) || isnumeric(text))
  return;
end
if ~ischar(text) || size(text, 1) ~= 1
  yes = false;
  return;
end
words = regexp(strtrim(text), '\s+', 'split');
for w = 1:numel(words)
  key = regexp(words{w}, '^([^=]+)=\S+$', 'tokens', 'once');
  if isempty(key) || ~any(strcmp(key{1}, allowed))
    error('korvane:badSettings', ...
      '%s: ''%s'' in Settings is not one of the detector model''s keys (%s); give the file, its channels and its part with FILE, Detectors and Range.', ...
      caller, words{w}, strjoin(allowed, ', '));
  end
end
% The seed's form is checked as korvane_measure checks it.
kv.measure.options(caller, {'Settings', text}, {'Settings'});
