function G = fit_curve(spec, p, tau)
%FIT_CURVE  The model G(tau) of spec for the full parameter vector p (in the
%   order of spec.names, natural units) at the lags tau (a column, s).
value = @(name) p(strcmp(spec.names, name));
N = value('N');
kappa = 1;
if any(spec.dims == 3)
  kappa = value('kappa');
end
alpha = 1;
if spec.anomalous
  alpha = value('alpha');
end
shares = ones(1, numel(spec.dims));
if numel(spec.dims) >= 2
  shares(2) = value('fraction');
end
if numel(spec.dims) == 3
  shares(3) = value('fraction3');
end
if numel(spec.dims) >= 2
  shares(1) = 1 - sum(shares(2:end));
end

decay = zeros(size(tau));
for i = 1:numel(spec.dims)
  if i == 1
    tauD = value('tauD');
  else
    tauD = value(sprintf('tauD%d', i));
  end
  x = (tau / tauD) .^ alpha;
  component = 1 ./ (1 + x);
  if spec.dims(i) == 3
    component = component ./ sqrt(1 + x / kappa^2);
  end
  decay = decay + shares(i) * component;
end
if spec.triplet
  T = value('T');
  decay = decay .* (1 + T / (1 - T) * exp(-tau / value('tauT')));
end
G = value('Ginf') + decay / N;
