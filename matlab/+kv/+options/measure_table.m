function table = measure_table(caller)
%MEASURE_TABLE  The option table (kv.options.parse) of a measurement
%   call of caller: Mode, Kind, BinTime, Settings, Segments, Progress,
%   Reject and Restart, with their defaults, checks and refusals
%   (korvane:bad<Name>). Each caller takes the rows it names.
device = kv.device.facts();
modes = {device.modes.name};
kinds = {device.kinds.name};
yesNo = @(value) (islogical(value) || isnumeric(value)) && isscalar(value) && (value == 0 || value == 1);
table = {
  'Mode', 'single', @(value) one_of(value, modes), ...
    {'korvane:badMode', sprintf('%s: Mode must be one of %s.', caller, kv.options.quoted(modes))}, @lower
  'Kind', 'auto', @(value) one_of(value, kinds), ...
    {'korvane:badKind', sprintf('%s: Kind must be one of %s.', caller, kv.options.quoted(kinds))}, @lower
  % The correlator counts the bin time in ticks of 12.5 ns, 8 to 65535.
  'BinTime', 1e-6, @(value) real_scalar(value) && round(value / device.tick) >= device.binTicks(1) && ...
      round(value / device.tick) <= device.binTicks(2), ...
    {'korvane:badBinTime', sprintf('%s: BinTime must be a time in seconds from 100e-9 to 819.1875e-6, for example 2e-6.', caller)}, ...
    @(value) round(double(value) / device.tick) * device.tick
  'Settings', '', @(value) settings_text(caller, value), ...
    {'korvane:badSettings', sprintf('%s: Settings must be a text such as ''N=5 tauD=50e-6 seed=1'' ('''' for none).', caller)}, ...
    @none_as_empty
  'Segments', [], @(value) real_scalar(value) && value >= 1 && value <= 10000 && value == round(value), ...
    {'korvane:badSegments', sprintf('%s: Segments must be a whole number of runs from 1 to 10000, for example 10.', caller)}, ...
    @double
  'Progress', interactive_session(), yesNo, {'korvane:badProgress', sprintf('%s: Progress must be true or false.', caller)}, @logical
  'Reject', false, yesNo, {'korvane:badReject', sprintf('%s: Reject must be true or false.', caller)}, @logical
  'Restart', false, yesNo, {'korvane:badRestart', sprintf('%s: Restart must be true or false.', caller)}, @logical
};


function yes = one_of(value, choices)
yes = ischar(value) && size(value, 1) == 1 && any(strcmpi(value, choices));


function yes = real_scalar(value)
yes = isnumeric(value) && isscalar(value) && isreal(value) && isfinite(value);


function yes = settings_text(caller, value)
% A text of one row, or empty; its seed (refused here, with its own text)
% a whole number of 64 bits.
yes = (isempty(value) && (ischar(value) || isnumeric(value))) || (ischar(value) && size(value, 1) == 1);
if ~yes
  return;
end
seed = kv.device.start_text(none_as_empty(value), 'seed');
if ischar(seed) && (isempty(regexp(seed, '^\d{1,20}$', 'once')) || ...
    (numel(seed) == 20 && ~issorted({seed, '18446744073709551615'})))
  error('korvane:badSettings', ...
    '%s: the seed in Settings must be a whole number from 0 to 18446744073709551615, as in ''seed=7''.', caller);
end


function value = none_as_empty(value)
if isempty(value)
  value = '';
end


function yes = interactive_session()
% A progress line helps in a desktop session; in a batch run it only fills
% the log.
if exist('OCTAVE_VERSION', 'builtin')
  yes = isguirunning();
else
  yes = usejava('desktop');
end
