function [values, errors, errorsJacobian] = derived(spec, values, errors, errorsJacobian, ...
  rates, background, w0, z0)
%DERIVED  Adds the quantities derived from the fitted parameters: the
%   background-corrected N, the counts per molecule and, given the focus
%   radius, the diffusion coefficients and the concentration. Each error is
%   the error of N or tauD scaled by the same factor (rates, background and
%   focus sizes taken as exact).
N = values.N;
if ~isempty(background)
  if any(background >= rates) || ~all(isfinite(rates))
    error('korvane:fit:badBackground', ...
      ['korvane_fit: the background [%g %g] counts/s is not below the column''s count rates ' ...
       '[%g %g]: pass each detector''s background rate, measured on a sample without dye'], ...
      background(1), background(2), rates(1), rates(2));
  end
  scale = (1 - background(1) / rates(1)) * (1 - background(2) / rates(2));
  [values, errors, errorsJacobian] = scaled('Ncorrected', 'N', scale, values, errors, errorsJacobian);
  N = values.Ncorrected;
  signal = rates - background;
else
  signal = rates;
end

if all(isfinite(signal))
  brightness = sqrt(signal(1) * signal(2));
  values.countsPerMolecule = brightness / N;
  errors.countsPerMolecule = values.countsPerMolecule * errors.N / values.N;
  errorsJacobian.countsPerMolecule = values.countsPerMolecule * errorsJacobian.N / values.N;
end

if isempty(w0)
  return;
end
if ~spec.anomalous
  for n = 1:numel(spec.dims)
    if n == 1
      timeName = 'tauD';
      name = 'D';
    else
      timeName = sprintf('tauD%d', n);
      name = sprintf('D%d', n);
    end
    tauD = values.(timeName);
    values.(name) = w0^2 / (4 * tauD);
    errors.(name) = values.(name) * errors.(timeName) / tauD;
    errorsJacobian.(name) = values.(name) * errorsJacobian.(timeName) / tauD;
  end
end
avogadro = 6.02214076e23;
if all(spec.dims == 3)
  if isempty(z0)
    z0 = values.kappa * w0;
  end
  volume = pi^1.5 * w0^2 * z0;             % m^3
  scale = 1 / (volume * avogadro * 1000); % molecules -> mol/L
  [values, errors, errorsJacobian] = scaled('concentration', 'N', scale * N / values.N, ...
    values, errors, errorsJacobian);
elseif all(spec.dims == 2)
  [values, errors, errorsJacobian] = scaled('density', 'N', N / values.N / (pi * w0^2), ...
    values, errors, errorsJacobian);
end

function [values, errors, errorsJacobian] = scaled(name, from, scale, values, errors, errorsJacobian)
values.(name) = values.(from) * scale;
errors.(name) = errors.(from) * scale;
errorsJacobian.(name) = errorsJacobian.(from) * scale;
