function opts = options(args)
%OPTIONS  Checks the Name, Value pairs of korvane_correlate.
%   opts = kv.correlate.options(args) returns every option with its default
%   filled in, or raises a korvane:... error that says what to pass. The
%   measurement's own options go through kv.measure.options; nothing is sent
%   to the correlator here.
caller = 'korvane_correlate';
names = {'Mode', 'Kind', 'BinTime', 'Detectors', 'Segments', 'Range', 'Reject', 'Progress', ...
  'Settings', 'Parallel'};
if mod(numel(args), 2) ~= 0
  error('korvane:optionPairs', ...
    '%s: options come in Name, Value pairs; pass for example %s(file, ''Mode'', ''dual'').', caller, caller);
end
opts = struct('Detectors', [], 'Range', [], 'Settings', '', 'Parallel', 0);
passOn = {};
seen = {};
for p = 1:2:numel(args)
  name = kv.measure.option_name(caller, args{p}, (p + 1) / 2, names, strjoin(names, ', '), seen);
  value = args{p + 1};
  seen{end + 1} = name; %#ok<AGROW>
  switch name
    case 'Detectors'
      if ~isnumeric(value) || numel(value) ~= 2 || ~isreal(value) || any(~isfinite(value)) || ...
          any(value ~= round(value)) || any(value < 0 | value > 255) || value(1) == value(2)
        error('korvane:badDetectors', ...
          ['%s: Detectors must be the file''s two channels for detectors 1 and 2, two different whole ' ...
           'numbers from 0 to 255, as in [1 2].'], caller);
      end
      opts.Detectors = double(value(:)');
    case 'Range'
      if ~isnumeric(value) || numel(value) ~= 2 || ~isreal(value) || any(~isfinite(value)) || ...
          value(1) < 0 || value(2) <= value(1)
        error('korvane:badRange', ...
          '%s: Range must be [t0 t1], the seconds of the file to correlate, with 0 <= t0 < t1, as in [0 5].', caller);
      end
      opts.Range = double(value(:)');
    case 'Settings'
      opts.Settings = detector_settings(caller, value);
    case 'Parallel'
      % true, false, or (Octave) the number of workers.
      if ~((islogical(value) || isnumeric(value)) && isscalar(value) && isreal(value) && ...
          value >= 0 && value <= 1024 && value == round(value))
        error('korvane:badParallel', '%s: Parallel must be true or false (or a number of workers).', caller);
      end
      opts.Parallel = double(value);
      if islogical(value) && value
        opts.Parallel = Inf;   % as many workers as there are cores
      end
    otherwise
      passOn(end + 1:end + 2) = {name, value}; %#ok<AGROW>
  end
end
m = kv.measure.options(caller, passOn, {'Mode', 'Kind', 'BinTime', 'Segments', 'Progress', 'Reject'});
for name = {'Mode', 'Kind', 'BinTime', 'Segments', 'Progress', 'Reject'}
  opts.(name{1}) = m.(name{1});
end


function text = detector_settings(caller, text)
% Only what the detectors do to the recorded photons (and the threads and
% seed of the replay): the file, its part and its pace are this function's.
allowed = {'deadTime', 'deadTime1', 'deadTime2', 'afterpulsing', 'afterpulsing1', 'afterpulsing2', ...
  'afterpulseTime', 'afterpulseTime1', 'afterpulseTime2', 'delay2', 'threads', 'seed'};
if isempty(text) && (ischar(text) || isnumeric(text))
  text = '';
  return;
end
if ~ischar(text) || size(text, 1) ~= 1
  error('korvane:badSettings', ...
    '%s: Settings must be a text of the detector model''s keys, such as ''deadTime=50e-9 afterpulsing=0.01''.', caller);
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
