function opts = fccs_options(args)
%FCCS_OPTIONS  The checked Name, Value options of korvane_fccs, with defaults;
%   LagRange, Free, Fixed and Jackknife go on to korvane_fit as they are
%   (opts.fitOptions).
bad = @(what) {'korvane:fccs:badValue', ['korvane_fccs: %s must be ' what]};
table = {
  'Model', '3D', @(value) ischar(value) && any(strcmpi(strrep(value, ' ', ''), {'3D', '3D+T'})), bad('''3D'' or ''3D+T'''), []
  'Background', [0 0], @(value) isnumeric(value) && any(numel(value) == [1 2]) && all(isfinite(value)) && all(value >= 0), ...
    bad('the background count rate of each detector, [B1 B2] in counts/s (or one value for both), >= 0'), ...
    @(value) double(value(:)') .* [1 1]
  'Crosstalk', 0, @(value) isnumeric(value) && isscalar(value) && isfinite(value) && value >= 0 && value < 1, ...
    bad('the green label''s share on detector 2, from 0 up to (not including) 1'), @double
  'GreenOnly', [], @(value) true, {}, []
  'Diffusion', 'curve', @(value) ischar(value) && any(strcmpi(value, {'curve', 'kind'})), ...
    bad('''curve'' (one diffusion time per curve) or ''kind'' (one per kind of molecule)'), @lower
  'LagRange', [], 'pass', {}, []
  'Free', [], 'pass', {}, []
  'Fixed', [], 'pass', {}, []
  'Jackknife', [], 'pass', {}, []
};
refusals = kv.options.area_refusals('korvane_fccs', ...
  'korvane_fccs: options come in Name, Value pairs after the result, e.g. ''Crosstalk'', 0.05', ...
  'Model, Background, Crosstalk, GreenOnly, Diffusion, LagRange, Free, Fixed, Jackknife');
[opts, given, passed] = kv.options.parse(table, args, refusals);
opts.fitOptions = passed;
if any(strcmp(given, 'Crosstalk')) && ~isempty(opts.greenOnly)
  error('korvane:fccs:badOption', ...
    'korvane_fccs: pass Crosstalk or GreenOnly, not both: GreenOnly measures the crosstalk');
end
