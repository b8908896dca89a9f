function [amplitude, sigma, chi2, tauD] = fccs_amplitude(t, y, s, shapeAt, tauD, highest)
%FCCS_AMPLITUDE  The signed amplitude A of G - 1 = A * shapeAt(t, tauD) by
%   weighted linear least squares, its error from the weights alone (scale
%   it by sqrt(chi2 / (lags - 1)) for the Jacobian error) and chi^2.
%   With a sixth input, tauD is the lower end of a range [tauD highest] in
%   which the diffusion time of least chi^2 is found first (a grid in log,
%   then golden-section steps) and returned.
w = 1 ./ s .^ 2;
if nargin >= 6
  logTimes = linspace(log(tauD), log(highest), 41);
  chi2 = zeros(size(logTimes));
  for k = 1:numel(logTimes)
    chi2(k) = profile_chi2(t, y, w, shapeAt, exp(logTimes(k)));
  end
  [~, k] = min(chi2);
  lo = logTimes(max(k - 1, 1));
  hi = logTimes(min(k + 1, numel(logTimes)));
  golden = (sqrt(5) - 1) / 2;
  for step = 1:30
    a = hi - golden * (hi - lo);
    b = lo + golden * (hi - lo);
    if profile_chi2(t, y, w, shapeAt, exp(a)) < profile_chi2(t, y, w, shapeAt, exp(b))
      hi = b;
    else
      lo = a;
    end
  end
  tauD = exp((lo + hi) / 2);
end
[chi2, amplitude, sigma] = profile_chi2(t, y, w, shapeAt, tauD);

function [chi2, amplitude, sigma] = profile_chi2(t, y, w, shapeAt, tauD)
shape = shapeAt(t, tauD);
information = sum(w .* shape .^ 2);
amplitude = sum(w .* y .* shape) / information;
sigma = 1 / sqrt(information);
chi2 = sum(w .* (y - amplitude * shape) .^ 2);
