function [sigma, weighting] = weights(r, c, choice, tau, G, rates, elapsed)
%WEIGHTS  The error sigma of each lag of column c, and which kind it is:
%   'given' (a vector), 'sem' (r.Gsem, smoothed by kv.fit.smooth_sem), 'counting' (photon counting noise,
%   also the fallback when r.Gsem has no finite value) or 'none' (ones).
if isnumeric(choice)
  sigma = choice(:);
  weighting = 'given';
  return;
end
if strcmp(choice, 'none')
  sigma = ones(size(tau));
  weighting = 'none';
  return;
end
if strcmp(choice, 'sem') && isfield(r, 'Gsem') && ~isempty(r.Gsem)
  sigma = kv.fit.smooth_sem(double(r.Gsem(:, c)));
  if any(isfinite(sigma) & sigma > 0)
    weighting = 'sem';
    return;
  end
end
% Photon counting noise of a lag of channel width dtau: about G / pairs
% relative variance, with Ia Ib dtau (elapsed - tau) pairs of photons.
if ~all(isfinite(rates)) || ~isfinite(elapsed)
  error('korvane:fit:noWeights', ...
    ['korvane_fit: no weights: r has neither Gsem (segments) nor count rates and elapsed time ' ...
     'for photon counting weights; pass ''Weights'', ''none'' or a vector of errors']);
end
channelWidth = diff([0; tau]);
span = elapsed - tau;
span(span <= 0) = NaN;
sigma = sqrt(abs(G) ./ (rates(1) * rates(2) * channelWidth .* span));
weighting = 'counting';
