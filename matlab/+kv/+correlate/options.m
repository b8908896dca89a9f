function opts = options(args)
%OPTIONS  Checks the Name, Value pairs of korvane_correlate.
%   opts = kv.correlate.options(args) returns every option with its default
%   filled in (fields mode, kind, binTime, detectors, segments, range,
%   gates, reject, progress, settings, parallel; crossByDefault: true when
%   neither Mode nor Kind was given), or raises a korvane:... error
%   that says what to pass. The measurement's own options are those of
%   kv.options.measure_table; nothing is sent to the correlator here.
caller = 'korvane_correlate';
measure = kv.options.measure_table(caller);
row = @(name) measure(strcmp(measure(:, 1), name), :);
table = [
  row('Mode'); row('Kind'); row('BinTime')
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
