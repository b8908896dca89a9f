function G = model_curve(spec, p, tau)
%MODEL_CURVE  The model G(tau) of spec for the full parameter vector p (in the
%   order of spec.names, natural units) at the lags tau (a column, s).
at = spec.at;
kappa = 1;
if isfield(at, 'kappa')
  kappa = p(at.kappa);
end
exponent = 1;
if spec.anomalous
  exponent = p(at.alpha);
end
components = numel(spec.dims);
shares = 1;
diffusionTimes = p(at.tauD);
if components >= 2
  shares = [1 - p(at.fraction), p(at.fraction)];
  diffusionTimes = [diffusionTimes p(at.tauD2)];
end
if components == 3
  shares = [1 - p(at.fraction) - p(at.fraction3), p(at.fraction), p(at.fraction3)];
  diffusionTimes = [diffusionTimes p(at.tauD3)];
end

decay = zeros(size(tau));
for n = 1:components
  x = (tau / diffusionTimes(n)) .^ exponent;
  if spec.dims(n) == 3
    decay = decay + shares(n) ./ ((1 + x) .* sqrt(1 + x / kappa^2));
  else
    decay = decay + shares(n) ./ (1 + x);
  end
end
if spec.triplet
  T = p(at.T);
  decay = decay .* (1 + T / (1 - T) * exp(-tau / p(at.tauT)));
end
G = p(at.Ginf) + decay / p(at.N);
