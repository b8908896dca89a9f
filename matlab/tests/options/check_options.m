function failures = check_options(distFolder)
%CHECK_OPTIONS  One parser of option tables (kv.options.parse): defaults,
%   names in any case and their other names, conversion, options passed on,
%   the refusals of the pairs in both schemes; every public function's
%   options in one casing; and the refusals of each public function, word
%   for word.
failures = 0;
folder = layer_folder(distFolder);
photons = [tempname() '.ptu'];
fclose(fopen(photons, 'w'));
cleanup = onCleanup(@() remove_folder(folder, photons));

% ---- the parser, on a table of its own
table = {
  'Colour', 'red', @(value) ischar(value), {'x:badColour', 'f: %s must be a text'}, @upper, ''
  {'Size', 'Sizes'}, 1, @(value) isnumeric(value), {'x:badSize', 'f: Size must be a number'}, [], 'count'
  'Shape', '', @(value, name) ischar(value) || error('x:shape', 'f: %s refused', name), {}, [], ''
  'Later', [], 'pass', {}, [], ''
};
refusals = struct('pairs', {{'x:pairs', 'f: pairs'}}, 'name', {{'x:name', 'f: option %d'}}, ...
  'unknown', {{'x:unknown', 'f: no %s'}});
strict = refusals;
strict.repeated = {'x:repeated', 'f: %s twice'};
[opts, given, passed] = kv.options.parse(table, {}, refusals);
failures = expect(failures, isequal(opts, struct('colour', 'red', 'count', 1, 'shape', '')) && isempty(given) && ...
  isempty(passed), 'no options: every field at its default, the first name in lower camel case or its own field');
[opts, given, passed] = kv.options.parse(table, {'SIZES', 3, 'colour', 'blue', 'later', 7, 'Later', 8}, refusals);
failures = expect(failures, opts.count == 3 && strcmp(opts.colour, 'BLUE') && isequal(given, {'Size', 'Colour', 'Later', 'Later'}) && ...
  isequal(passed, {'later', 7, 'Later', 8}), ...
  'names in any case and other names; converted values; passed options in order as written; given by first name');
opts = kv.options.parse(table, {'Size', 1, 'size', 2}, refusals);
failures = expect(failures, opts.count == 2, 'without a refusal of repeats, the later value');
cases = {
  % table's refusals, arguments, identifier, message
  refusals, {'Colour'},                  'x:pairs',    'f: pairs'
  refusals, {5, 1},                      'x:name',     'f: option 1'
  refusals, {'Size', 1, ['ab'; 'cd'], 1}, 'x:name',    'f: option 2'
  refusals, {'Weight', 1},               'x:unknown',  'f: no Weight'
  refusals, {'COLOUR', 5},               'x:badColour', 'f: COLOUR must be a text'
  refusals, {'sizes', 'big'},            'x:badSize',  'f: Size must be a number'
  refusals, {'shape', 5},                'x:shape',    'f: shape refused'
  strict,   {'Size', 1, 'Sizes', 2},     'x:repeated', 'f: Size twice'
};
for p = 1:size(cases, 1)
  [identifier, message] = error_of(@() kv.options.parse(table, cases{p, 2}, cases{p, 1}));
  failures = expect(failures, strcmp(identifier, cases{p, 3}) && strcmp(message, cases{p, 4}), ...
    sprintf('refused %s: %s "%s" (%s "%s")', describe(cases{p, 2}), cases{p, 3}, cases{p, 4}, identifier, message));
end

% ---- one casing: every option of every public function in a field of lower camel case
tau = logspace(-6, -1, 40)';
G = 1 + 0.5 ./ (1 + tau / 1e-4);
r = struct('tau', tau, 'G', [G G], 'Gsem', 1e-3 * ones(40, 2), 'countRate', [1e5 1e5], ...
  'columns', {{'ch1xch1', 'ch2xch2'}});
parsed = {
  'korvane_measure', kv.measure.options('korvane_measure', {}, ...
    {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress', 'Reject', 'Restart'})
  'korvane_correlate', kv.correlate.options({})
  'korvane_live', kv.live.options({})
  'korvane_fit', kv.fit.options(kv.fit.models('3D'), r, {})
  'korvane_fccs', kv.fit.fccs_options({})
  'korvane_calibrate', kv.fit.calibrate_options({})
  'korvane_plot', kv.plot.options(r, [], {})
};
for p = 1:size(parsed, 1)
  names = fieldnames(parsed{p, 2});
  upper = names(cellfun(@(name) any(name(1) == 'A':'Z'), names));
  failures = expect(failures, isempty(upper), sprintf('%s: every option field in lower camel case (%s)', parsed{p, 1}, ...
    strjoin(names', ' ')));
end
measured = parsed{1, 2};
failures = expect(failures, strcmp(measured.mode, 'single') && strcmp(measured.kind, 'auto') && measured.binTime == 1e-6 && ...
  ~measured.reject && ~measured.restart && isempty(measured.segments), 'korvane_measure''s defaults');
opts = kv.measure.options('korvane_measure', {'mode', 'DUAL', 'BinTime', 2.004e-6, 'Segments', int8(3)}, {'Mode', 'BinTime', 'Segments'});
failures = expect(failures, strcmp(opts.mode, 'dual') && abs(opts.binTime - 2e-6) < 1e-15 && isa(opts.segments, 'double') && ...
  strcmp(opts.kind, 'auto'), 'a mode in any case, the bin time in whole ticks, segments a double, the others their defaults');
opts = kv.live.options({'Duration', 10, 'Segments', 2});
failures = expect(failures, opts.duration == 10 && opts.segments == 2 && opts.progress == false && strcmp(opts.fit, 'none'), ...
  'korvane_live: its own options beside korvane_start''s, progress off unless given');
opts = kv.fit.options(kv.fit.models('3D'), r, {'Fixed', {'kappa'}, 'Shared', 'tauD', 'columns', 'all'});
failures = expect(failures, isequal(opts.fixNames, {'kappa'}) && isequal(opts.fixed, struct()) && opts.global && ...
  isequal(opts.columns, [1 2]), 'korvane_fit: Fixed names, Shared makes the fit global, Columns for Column');
opts = kv.fit.fccs_options({'Crosstalk', 0.1, 'LagRange', [1e-6 1], 'jackknife', false});
failures = expect(failures, opts.crosstalk == 0.1 && isequal(opts.fitOptions, {'LagRange', [1e-6 1], 'jackknife', false}), ...
  'korvane_fccs: its own options, and those of korvane_fit passed on as written');

% ---- the refusals of each public function, word for word
refused = {
  @() korvane_measure(1, 'Mode'), 'korvane:optionPairs', ...
    'korvane_measure: options come in Name, Value pairs; pass for example korvane_measure(..., ''Mode'', ''dual'').'
  @() korvane_measure(1, 5, 'x'), 'korvane:optionName', ...
    'korvane_measure: option 1 is not a name; pass a name such as ''Mode'' followed by its value.'
  @() korvane_start('Segments', 3), 'korvane:unknownOption', ...
    'korvane_start: there is no option ''Segments''; the options are ''Mode'', ''Kind'', ''BinTime'', ''Settings'', ''Progress'', ''Restart''.'
  @() korvane_measure(1, 'Mode', 'dual', 'mode', 'quad'), 'korvane:repeatedOption', ...
    'korvane_measure: the option Mode is given twice; pass it once.'
  @() korvane_measure(1, 'Kind', 'both'), 'korvane:badKind', 'korvane_measure: Kind must be one of ''auto'', ''cross''.'
  @() korvane_measure(1, 'Settings', 'seed=-3'), 'korvane:badSettings', ...
    'korvane_measure: the seed in Settings must be a whole number from 0 to 18446744073709551615, as in ''seed=7''.'
  @() korvane_live('Colour', 1), 'korvane:unknownOption', ...
    'korvane_live: there is no option ''Colour''; the options are ''Mode'' ''Kind'' ''BinTime'' ''Settings'' ''Segments'' ''Progress'' ''Duration'' ''Fit'' ''FitColumn'' ''LagRange'' ''Runs'' ''RunFile'' ''OnRefresh'' .'
  @() korvane_live('Reject', true), 'korvane:unknownOption', ...
    'korvane_live: it keeps every segment it shows, so it takes no ''Reject''; reject segments with korvane_measure.'
  @() korvane_live('Segments', 3), 'korvane:live:segmentsWithoutDuration', ...
    'korvane_live: Segments splits the Duration into equal runs; give a Duration too, e.g. ''Duration'', 60.'
  @() korvane_correlate(photons, 'Mode'), 'korvane:optionPairs', ...
    'korvane_correlate: options come in Name, Value pairs; pass for example korvane_correlate(file, ''Mode'', ''dual'').'
  @() korvane_correlate(photons, 'Restart', true), 'korvane:unknownOption', ...
    'korvane_correlate: there is no option ''Restart''; the options are Mode, Kind, BinTime, Detectors, Segments, Range, Gates, Windows, Lifetimes, Patterns, Components, Reject, Progress, Settings, Parallel.'
  @() korvane_correlate(photons, 'Detectors', [1 2], 'detectors', [1 2]), 'korvane:repeatedOption', ...
    'korvane_correlate: the option Detectors is given twice; pass it once.'
  @() korvane_correlate(photons, 'Parallel', -1), 'korvane:badParallel', ...
    'korvane_correlate: Parallel must be true or false (or a number of workers).'
  @() korvane_fit(r, '3D', 'LagRange'), 'korvane:fit:badOption', ...
    'korvane_fit: options come in Name, Value pairs after the model, e.g. ''LagRange'', [1e-6 0.1]'
  @() korvane_fit(r, '3D', 5, 1), 'korvane:fit:badOption', 'korvane_fit: option 1 is not a name: pass Name, Value pairs'
  @() korvane_fit(r, '3D', 'lagrange', [2 1]), 'korvane:fit:badValue', ...
    'korvane_fit: lagrange must be two lag times [first last] in seconds with first < last'
  @() korvane_fit(r, '3D', 'Start', struct('zz', 1)), 'korvane:fit:unknownParameter', ...
    'korvane_fit: Start names ''zz'', which the model 3D does not have; its parameters are N tauD kappa Ginf'
  @() korvane_fit(r, '3D', 'upper', struct('tauD', NaN)), 'korvane:fit:badValue', ...
    'korvane_fit: upper must be a struct of real scalars; tauD is not one'
  @() korvane_calibrate(r, 4e-10, 'temperature', 200), 'korvane:calibrate:badValue', ...
    'korvane_calibrate: temperature must be the sample''s temperature in degrees C, from 0 to 100'
  @() korvane_calibrate(r, 4e-10, 'Colour', 1), 'korvane:calibrate:unknownOption', ...
    'korvane_calibrate: unknown option ''Colour''; the options are Temperature, Viscosity, Model, Column, LagRange, Background, Weights, Jackknife'
  @() korvane_fccs(r, 'model', '2D'), 'korvane:fccs:badValue', 'korvane_fccs: model must be ''3D'' or ''3D+T'''
  @() korvane_fccs(r, 'Crosstalk', 0.1, 'GreenOnly', r), 'korvane:fccs:badOption', ...
    'korvane_fccs: pass Crosstalk or GreenOnly, not both: GreenOnly measures the crosstalk'
  @() korvane_plot(r, 'Column', 9), 'korvane:plot:badValue', ...
    'korvane_plot: Column must be an index from 1 to 2, a label of r.columns or ''all'''
  @() korvane_plot(r, 'Colour', 1), 'korvane:plot:unknownOption', ...
    'korvane_plot: unknown option ''Colour''; the options are File, Column, Panels, Figure, Area and TraceSpan'
};
for p = 1:size(refused, 1)
  [identifier, message] = error_of(refused{p, 1});
  failures = expect(failures, strcmp(identifier, refused{p, 2}) && strcmp(message, refused{p, 3}), ...
    sprintf('%s: %s "%s" (%s "%s")', func2str(refused{p, 1}), refused{p, 2}, refused{p, 3}, identifier, message));
end


function text = describe(args)
parts = cell(1, numel(args));
for k = 1:numel(args)
  if ischar(args{k}) && size(args{k}, 1) == 1
    parts{k} = ['''' args{k} ''''];
  elseif isnumeric(args{k}) || islogical(args{k})
    parts{k} = mat2str(args{k});
  else
    parts{k} = sprintf('(%s %s)', class(args{k}), mat2str(size(args{k})));
  end
end
text = strjoin(parts, ', ');


function remove_folder(folder, photons)
rmpath(folder);
rmdir(folder, 's');
delete(photons);
