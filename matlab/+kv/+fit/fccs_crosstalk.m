function x = fccs_crosstalk(r0, background)
%FCCS_CROSSTALK  The crosstalk of the green label from a green-only result:
%   its count rate on detector 2 over that on detector 1, both less the
%   background.
kv.result.check(r0, 'fit', 'korvane_fccs');
if ~isfield(r0, 'countRate') || ~isnumeric(r0.countRate) || numel(r0.countRate) < 2
  error('korvane:fccs:badValue', ...
    'korvane_fccs: GreenOnly must be a result with the count rates of both detectors (r.countRate)');
end
signal = double(r0.countRate(1:2)) - background;
if ~(signal(1) > 0) || ~(signal(2) >= 0) || ~(signal(2) < signal(1))
  error('korvane:fccs:badValue', ...
    ['korvane_fccs: the green-only result counts [%g %g] counts/s (less background): detector 1 must see ' ...
     'the green label and detector 2 less of it; check the result and Background'], signal(1), signal(2));
end
x = signal(2) / signal(1);
