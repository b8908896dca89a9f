function opts = options(spec, r, args)
%OPTIONS  The checked Name, Value options of korvane_fit, with defaults.
%   Every refusal names the option and says what to pass.
several = numel(r) > 1;
r = r(1);   % several results share their layout (kv.fit.global_fit checks it)
columnCount = size(r.G, 2);
bad = @(what) {'korvane:fit:badValue', ['korvane_fit: %s must be ' what]};
parameters = @(value, name) parameter_struct(spec, name, value);
names = @(value, name) parameter_names(spec, name, value);
table = {
  {'Column', 'Columns'}, 1, @(value) true, {}, @(value) column_indices(r, value, columnCount), 'columns'
  'Shared', {}, @(value) true, {}, names, ''
  'LagRange', [], @(value) isnumeric(value) && numel(value) == 2 && all(isfinite(value)) && value(1) >= 0 && ...
      value(1) < value(2), bad('two lag times [first last] in seconds with first < last'), @(value) double(value(:)'), ''
  'Weights', 'sem', @(value) (ischar(value) && any(strcmpi(value, {'sem', 'counting', 'none'}))) || ...
      (isnumeric(value) && numel(value) == numel(r.tau) && isreal(value)), ...
    bad(sprintf('''sem'', ''counting'', ''none'' or a vector of %d errors, one per lag', numel(r.tau))), @weights, ''
  'Start', struct(), parameters, {}, [], ''
  % The names of parameters to fix at their start values, or a struct of
  % the values to fix them at.
  'Fixed', struct(), @(value, name) iscellstr(value) || ischar(value) || parameters(value, name), {}, ...
    @(value, name) fixed(spec, name, value), ''
  'Free', {}, @(value) true, {}, names, ''
  'Lower', struct(), parameters, {}, [], ''
  'Upper', struct(), parameters, {}, [], ''
  'Background', [], @(value) isnumeric(value) && any(numel(value) == [1 2]) && all(isfinite(value)) && all(value >= 0), ...
    bad('the background count rate of each detector, [B1 B2] in counts/s (or one value for both), >= 0'), ...
    @(value) double(value(:)') .* [1 1], ''
  'FocusRadius', [], @positive, bad('the focus''s 1/e^2 radius w0 in metres, e.g. 250e-9'), @double, ''
  'FocusHeight', [], @positive, bad('the focus''s 1/e^2 half height z0 in metres, e.g. 1.2e-6'), @double, ''
  'Jackknife', true, @(value) (islogical(value) || isnumeric(value)) && isscalar(value), bad('true or false'), @logical, ''
};
refusals = kv.options.area_refusals('korvane_fit', ...
  'korvane_fit: options come in Name, Value pairs after the model, e.g. ''LagRange'', [1e-6 0.1]', ...
  ['Column (or Columns), Shared, LagRange, Weights, Start, Fixed, Free, Lower, Upper, Background, FocusRadius, ' ...
   'FocusHeight, Jackknife']);
[opts, given] = kv.options.parse(table, args, refusals);
% Fixed names the parameters to fix, or gives the values to fix them at.
opts.fixNames = {};
if iscell(opts.fixed)
  opts.fixNames = opts.fixed;
  opts.fixed = struct();
end
% Shared parameters make a global fit, as several results do.
opts.global = several || any(strcmp(given, 'Shared'));


function value = weights(value)
if ischar(value)
  value = lower(value);
else
  value = double(value(:));
end


function yes = positive(value)
yes = isnumeric(value) && isscalar(value) && isfinite(value) && value > 0;


function value = fixed(spec, name, value)
% A struct as it is; names as a cell of them, checked.
if iscellstr(value) || ischar(value)
  value = parameter_names(spec, name, value);
end


function refuse(name, what)
error('korvane:fit:badValue', 'korvane_fit: %s must be %s', name, what);

function picked = column_indices(r, value, columnCount)
picked = kv.fit.column_index(r, value);
if isempty(picked)
  labels = {};
  if isfield(r, 'columns') && iscell(r.columns)
    labels = r.columns;
  end
  known = sprintf(' ''%s''', labels{:});
  refuse('Column', sprintf(['a column index from 1 to %d (or a vector of them), a label of r.columns ' ...
    '(%s), a cell of labels or ''all'''], ...
    columnCount, strtrim(known)));
end

function s = parameter_struct(spec, option, value)
% true, or a refusal naming option.
if ~isstruct(value) || numel(value) ~= 1
  refuse(option, sprintf('a struct of parameter values, e.g. struct(''%s'', %g)', spec.names{2}, 1e-4));
end
names = fieldnames(value);
for k = 1:numel(names)
  parameter_names(spec, option, names{k});
  v = value.(names{k});
  if ~isnumeric(v) || ~isscalar(v) || isnan(v) || ~isreal(v)
    refuse(option, sprintf('a struct of real scalars; %s is not one', names{k}));
  end
end
s = true;

function names = parameter_names(spec, option, value)
if ischar(value)
  value = {value};
end
if ~iscellstr(value)
  refuse(option, 'a parameter name or a cell of names');
end
for k = 1:numel(value)
  if ~any(strcmp(spec.names, value{k}))
    error('korvane:fit:unknownParameter', ...
      'korvane_fit: %s names ''%s'', which the model %s does not have; its parameters are%s', ...
      option, value{k}, spec.name, sprintf(' %s', spec.names{:}));
  end
end
names = value(:)';
