function rates = channel_rates(source, rates)
%CHANNEL_RATES  The input channels' count rates from the detectors'.
%   rates = kv.result.channel_rates(r) is r.countRate as the channels carry
%   it: for a result of lifetime filters (korvane_correlate's r.filters)
%   channel k counts component k, with the rate rates * share(:, k), the
%   component's photons per second on both detectors (share(d, k): of
%   detector d's photons, component k's); any other result's channels are
%   its detectors, and the rates come back unchanged.
%   kv.result.channel_rates(r, rates) does the same for rates (K x 2, a
%   row per segment, counts/s) of r's detectors. source may also be the
%   share itself: 2 x 2, or 2 x 2 x K with one per row of rates; [] for
%   unfiltered channels.
if isstruct(source)
  share = [];
  if isfield(source, 'filters') && isstruct(source.filters) && isscalar(source.filters) && ...
      isfield(source.filters, 'share') && isequal(size(source.filters.share), [2 2])
    share = double(source.filters.share);
  end
  if nargin < 2
    rates = NaN(1, 2);
    if isfield(source, 'countRate') && isnumeric(source.countRate) && numel(source.countRate) == 2
      rates = double(source.countRate(:)');
    end
  end
else
  share = source;
end
if isempty(share)
  return;
end
if size(share, 3) == 1
  rates = rates * share;
else
  for k = 1:size(rates, 1)
    rates(k, :) = rates(k, :) * share(:, :, k);
  end
end
