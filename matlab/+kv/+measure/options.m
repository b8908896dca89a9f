function opts = options(caller, args, allowed)
%OPTIONS  Checks the Name, Value pairs of a measurement call.
%   opts = kv.measure.options(caller, args, allowed) returns the options with
%   their defaults filled in, or raises a korvane:... error that says what to
%   pass instead. allowed lists the option names the caller takes; nothing is
%   sent to the correlator here, so a refused call changes nothing.
opts = struct('Mode', 'single', 'Kind', 'auto', 'BinTime', 1e-6, 'Settings', '', ...
  'Segments', [], 'Progress', interactive_session(), 'Reject', false, 'Restart', false);
names = {'Mode', 'Kind', 'BinTime', 'Settings', 'Segments', 'Progress', 'Reject', 'Restart'};
if mod(numel(args), 2) ~= 0
  error('korvane:optionPairs', ...
    '%s: options come in Name, Value pairs; pass for example %s(..., ''Mode'', ''dual'').', caller, caller);
end
seen = {};
for p = 1:2:numel(args)
  name = kv.measure.option_name(caller, args{p}, (p + 1) / 2, names(ismember(names, allowed)), list_names(allowed), seen);
  seen{end + 1} = name; %#ok<AGROW>
  opts.(name) = checked_value(caller, name, args{p + 1});
end


function value = checked_value(caller, name, value)
switch name
  case 'Mode'
    value = one_of(caller, name, value, {'single', 'dual', 'quad'});
  case 'Kind'
    value = one_of(caller, name, value, {'auto', 'cross'});
  case 'BinTime'
    % The correlator counts the bin time in ticks of 12.5 ns, 8 to 65535.
    device = kv.device.facts();
    if ~real_scalar(value) || round(value / device.tick) < device.binTicks(1) || ...
        round(value / device.tick) > device.binTicks(2)
      error('korvane:badBinTime', ...
        '%s: BinTime must be a time in seconds from 100e-9 to 819.1875e-6, for example 2e-6.', caller);
    end
    value = round(double(value) / device.tick) * device.tick;
  case 'Settings'
    if isempty(value) && (ischar(value) || isnumeric(value))
      value = '';
    elseif ~ischar(value) || size(value, 1) ~= 1
      error('korvane:badSettings', ...
        '%s: Settings must be a text such as ''N=5 tauD=50e-6 seed=1'' ('''' for none).', caller);
    end
    seed = kv.device.start_text(value, 'seed');
    if ischar(seed) && (isempty(regexp(seed, '^\d{1,20}$', 'once')) || ...
        (numel(seed) == 20 && ~issorted({seed, '18446744073709551615'})))
      error('korvane:badSettings', ...
        '%s: the seed in Settings must be a whole number from 0 to 18446744073709551615, as in ''seed=7''.', caller);
    end
  case 'Segments'
    if ~real_scalar(value) || value < 1 || value > 10000 || value ~= round(value)
      error('korvane:badSegments', ...
        '%s: Segments must be a whole number of runs from 1 to 10000, for example 10.', caller);
    end
    value = double(value);
  case {'Progress', 'Reject', 'Restart'}
    if ~((islogical(value) || isnumeric(value)) && isscalar(value) && (value == 0 || value == 1))
      error(['korvane:bad' name], '%s: %s must be true or false.', caller, name);
    end
    value = logical(value);
end


function value = one_of(caller, name, value, choices)
if ischar(value) && size(value, 1) == 1 && any(strcmpi(value, choices))
  value = lower(value);
  return;
end
error(['korvane:bad' name], '%s: %s must be one of %s.', caller, name, list_names(choices));


function yes = real_scalar(value)
yes = isnumeric(value) && isscalar(value) && isreal(value) && isfinite(value);


function text = list_names(names)
text = ['''' names{1} ''''];
for p = 2:numel(names)
  text = [text ', ''' names{p} '''']; %#ok<AGROW>
end


function yes = interactive_session()
% A progress line helps in a desktop session; in a batch run it only fills
% the log.
if exist('OCTAVE_VERSION', 'builtin')
  yes = isguirunning();
else
  yes = usejava('desktop');
end
