function [lines, numbers] = readout(r, column, lagRange)
%READOUT  The numbers korvane_live shows without a fit, of column `column`
%   (an index) of result r within lagRange ([first last] s):
%   numbers.amplitude, G(0) - 1 taken as the mean of G - 1 over the first 5
%   lags of the range with a finite G; numbers.N = 1 / amplitude, the
%   molecules in the focus of a 3D diffusion without dark states (NaN when
%   the amplitude is not above 0); numbers.rates, both channels' count
%   rates (counts/s). lines is the text of the readout, one entry a line
%   (only the column's before anything is measured).
numbers = struct('amplitude', NaN, 'N', NaN, 'rates', [NaN NaN]);
label = '';
if isstruct(r) && isfield(r, 'G') && column <= size(r.G, 2)
  tau = double(r.tau(:));
  G = double(r.G(:, column));
  usable = find(isfinite(G) & tau >= lagRange(1) & tau <= lagRange(2), 5);
  if ~isempty(usable)
    numbers.amplitude = mean(G(usable)) - 1;
    if numbers.amplitude > 0
      numbers.N = 1 / numbers.amplitude;
    end
  end
  label = r.columns{column};
end
if isstruct(r) && isfield(r, 'countRate')
  numbers.rates = double(r.countRate(1:2));
  numbers.rates = numbers.rates(:)';
end
rates = sprintf('%.1f', numbers.rates(1) / 1000);
if ~isnan(numbers.rates(2))
  rates = [rates sprintf(' / %.1f', numbers.rates(2) / 1000)];
end
lines = {sprintf('readout of %s', label), sprintf('G(0)-1 %.4g', numbers.amplitude), ...
  sprintf('N      %.4g', numbers.N), sprintf('kHz    %s', rates)};
if ~isfield(r, 'elapsed')
  lines(2:end) = {''};   % nothing measured yet
end
