function opts = options(spec, r, args)
%OPTIONS  The checked Name, Value options of korvane_fit, with defaults.
%   Every refusal names the option and says what to pass.
opts = struct('columns', 1, 'lagRange', [], 'weights', 'sem', 'start', struct(), ...
  'fixed', struct(), 'fixNames', {{}}, 'free', {{}}, 'lower', struct(), 'upper', struct(), ...
  'background', [], 'focusRadius', [], 'focusHeight', [], 'jackknife', true, ...
  'shared', {{}}, 'global', numel(r) > 1);
r = r(1);   % several results share their layout (kv.fit.global_fit checks it)
if mod(numel(args), 2) ~= 0
  error('korvane:fit:badOption', ...
    'korvane_fit: options come in Name, Value pairs after the model, e.g. ''LagRange'', [1e-6 0.1]');
end
columnCount = size(r.G, 2);
for n = 1:2:numel(args)
  name = args{n};
  value = args{n + 1};
  if ~ischar(name) || size(name, 1) ~= 1
    error('korvane:fit:badOption', 'korvane_fit: option %d is not a name: pass Name, Value pairs', (n + 1) / 2);
  end
  switch lower(name)
    case {'column', 'columns'}
      opts.columns = column_indices(r, value, columnCount);
    case 'shared'
      opts.shared = parameter_names(spec, name, value);
      opts.global = true;
    case 'lagrange'
      if ~isnumeric(value) || numel(value) ~= 2 || ~all(isfinite(value)) || value(1) < 0 || value(1) >= value(2)
        refuse(name, 'two lag times [first last] in seconds with first < last');
      end
      opts.lagRange = double(value(:)');
    case 'weights'
      if ischar(value) && any(strcmpi(value, {'sem', 'counting', 'none'}))
        opts.weights = lower(value);
      elseif isnumeric(value) && numel(value) == numel(r.tau) && isreal(value)
        opts.weights = double(value(:));
      else
        refuse(name, sprintf('''sem'', ''counting'', ''none'' or a vector of %d errors, one per lag', numel(r.tau)));
      end
    case 'start'
      opts.start = parameter_struct(spec, name, value);
    case 'fixed'
      if iscellstr(value) || ischar(value)
        opts.fixNames = parameter_names(spec, name, value);
      else
        opts.fixed = parameter_struct(spec, name, value);
      end
    case 'free'
      opts.free = parameter_names(spec, name, value);
    case 'lower'
      opts.lower = parameter_struct(spec, name, value);
    case 'upper'
      opts.upper = parameter_struct(spec, name, value);
    case 'background'
      if ~isnumeric(value) || ~any(numel(value) == [1 2]) || ~all(isfinite(value)) || any(value < 0)
        refuse(name, 'the background count rate of each detector, [B1 B2] in counts/s (or one value for both), >= 0');
      end
      opts.background = double(value(:)') .* [1 1];
    case 'focusradius'
      opts.focusRadius = positive(name, value, 'the focus''s 1/e^2 radius w0 in metres, e.g. 250e-9');
    case 'focusheight'
      opts.focusHeight = positive(name, value, 'the focus''s 1/e^2 half height z0 in metres, e.g. 1.2e-6');
    case 'jackknife'
      if ~(islogical(value) || isnumeric(value)) || ~isscalar(value)
        refuse(name, 'true or false');
      end
      opts.jackknife = logical(value);
    otherwise
      error('korvane:fit:unknownOption', ...
        ['korvane_fit: unknown option ''%s''; the options are Column (or Columns), Shared, LagRange, ' ...
         'Weights, Start, Fixed, Free, Lower, Upper, Background, FocusRadius, FocusHeight, Jackknife'], name);
  end
end

function refuse(name, what)
error('korvane:fit:badValue', 'korvane_fit: %s must be %s', name, what);

function v = positive(name, value, what)
if ~isnumeric(value) || ~isscalar(value) || ~isfinite(value) || value <= 0
  refuse(name, what);
end
v = double(value);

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
s = value;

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
