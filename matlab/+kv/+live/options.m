function opts = options(args)
%OPTIONS  Checks the Name, Value pairs of korvane_live: Duration, Fit,
%   FitColumn, LagRange, Runs, RunFile and OnRefresh are the window's own
%   (fields duration, fit, fitColumn, lagRange, runs, runFile, onRefresh); the
%   rest are korvane_start's rows of kv.options.measure_table and checked
%   as it checks them (fields mode, kind, binTime, settings, segments,
%   progress). Progress is false unless given: the window shows the
%   progress.
caller = 'korvane_live';
measure = kv.options.measure_table(caller);
row = @(name) measure(strcmp(measure(:, 1), name), :);
table = [
  row('Mode'); row('Kind'); row('BinTime'); row('Settings'); row('Segments')
  {'Progress', false, measure{strcmp(measure(:, 1), 'Progress'), 3:5}}
  {'Duration', [], @(value) true, {}, @kv.live.duration}
  {'Fit', 'none', @(value) true, {}, @checked_fit}
  {'FitColumn', 1, @(value) true, {}, @kv.live.fit_column}
  {'LagRange', [1e-6 Inf], @(value) true, {}, @kv.live.lag_range}
  {'Runs', 1, @(value) true, {}, @kv.live.runs}
  {'RunFile', 'korvane_run.csv', @(value) ischar(value) && size(value, 1) == 1 && ~isempty(strtrim(value)), ...
    {'korvane:live:badRunFile', ['korvane_live: RunFile must be a file name such as ''sample.csv'': ' ...
      'each run is saved as sample_001.csv, sample_002.csv, ... in a format of korvane_export.']}, @strtrim}
  {'OnRefresh', [], @(value) isempty(value) || isa(value, 'function_handle'), ...
    {'korvane:live:badOnRefresh', 'korvane_live: OnRefresh must be a function handle, called as fcn(app, r) after each refresh.'}, []}
  % It keeps every segment: not one of its options, with a refusal that
  % says where rejection is.
  {'Reject', [], @(value) refuse_reject(), {}, []}
];
names = table(1:end - 1, 1)';
refusals = kv.options.layer_refusals(caller, 'korvane_live(''Mode'', ''dual'')', ...
  strtrim(sprintf('''%s'' ', names{:})));
refusals.unknown{2} = [caller ': there is no option ''%s''; the options are ' sprintf('''%s'' ', names{:}) '.'];
opts = kv.options.parse(table, args, refusals);
opts = rmfield(opts, 'reject');
if opts.runs > 1 && isempty(opts.duration)
  error('korvane:live:runsWithoutDuration', ...
    'korvane_live: Runs repeats a measurement of the Duration; give a Duration too, e.g. ''Duration'', 10.');
end
if ~isempty(opts.segments) && opts.segments > 1 && isempty(opts.duration)
  error('korvane:live:segmentsWithoutDuration', ...
    'korvane_live: Segments splits the Duration into equal runs; give a Duration too, e.g. ''Duration'', 60.');
end


function yes = refuse_reject()
yes = false;
error('korvane:unknownOption', ...
  'korvane_live: it keeps every segment it shows, so it takes no ''Reject''; reject segments with korvane_measure.');


function model = checked_fit(model)
if ~ischar(model) || size(model, 1) ~= 1
  error('korvane:live:badFit', 'korvane_live: Fit must be ''none'' or a model name of korvane_fit, such as ''3D''.');
end
if strcmpi(model, 'none')
  model = 'none';
  return;
end
try
  kv.fit.models(model);
catch failure
  error('korvane:live:badFit', 'korvane_live: Fit must be ''none'' or a model of korvane_fit: %s', failure.message);
end
