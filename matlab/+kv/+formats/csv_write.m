function files = csv_write(r, folder, name, extension, fits)
%CSV_WRITE  PyCorrFit's CSV, one file per correlation column; a fit of the
%   column among fits (korvane_fit's layout of one curve) fills its fitted
%   and residual columns, and with fits the fit table NAME_fits.csv joins
%   the set.
C = numel(r.columns);
files = cell(1, C);
texts = cell(1, C);
memo = kv.formats.memo_write(r);
for c = 1:C
  label = r.columns{c};
  if C == 1
    files{c} = fullfile(folder, [name extension]);
  else
    files{c} = fullfile(folder, [name '_' label extension]);
  end
  [a, b] = kv.result.channels({label}, 1);
  text = sprintf('# korvane measurement, correlation %s\n', label);
  for p = 1:numel(memo)
    text = [text '# ' memo{p} sprintf('\n')]; %#ok<AGROW>
  end
  if a == b
    text = [text sprintf('# Type AC/CC: Autocorrelation\n')];
  else
    text = [text sprintf('# Type AC/CC: Cross-correlation\n')];
  end
  shown = ~isnan(r.G(:, c));
  weights = nonzero_weights(r.Gsem(:, c));
  weights = weights(shown);
  if ~isempty(weights) && all(isfinite(weights))
    % PyCorrFit reads weights from the fifth column of five.
    text = [text sprintf('# Lag time [s]\tExperimental correlation\tFitted correlation\tResiduals\tWeights [Gsem]\n')];
    named = kv.result.column_names(r, c);   % a fit of a component names it
    rows = [r.tau(shown), r.G(shown, c) - 1, fitted_columns(fits, {label, named{1}}, r.tau(shown)), weights];
    text = [text kv.formats.export_rows('%.10e\t%.10e\t%.10e\t%.10e\t%.10e\n', rows)];
  else
    text = [text sprintf('# Lag time [s]\tExperimental correlation\n')];
    text = [text kv.formats.export_rows('%.10e\t%.10e\n', [r.tau(shown), r.G(shown, c) - 1])];
  end
  text = [text sprintf('#\n# BEGIN TRACE\n#\n# Time [s]\tIntensity trace [kHz]\n')];
  text = [text kv.formats.export_rows('%.10e\t%.10e\n', [r.trace.time, r.trace.rate(:, a) / 1000])];
  if a ~= b
    text = [text sprintf('#\n# BEGIN SECOND TRACE\n#\n# Time [s]\tIntensity trace [kHz]\n')];
    text = [text kv.formats.export_rows('%.10e\t%.10e\n', [r.trace.time, r.trace.rate(:, b) / 1000])];
  end
  texts{c} = text;
end
if ~isempty(fits)
  files{end + 1} = fullfile(folder, [name '_fits' extension]);
  texts{end + 1} = kv.formats.fit_table(fits);
end
% All the set or none of it.
kv.formats.write_file(files, texts);

function columns = fitted_columns(fits, labels, tau)
% The fit of this column (the first one found) at the lags it fitted: its
% G - 1 and the residuals; NaN elsewhere and without a fit.
columns = NaN(numel(tau), 2);
for k = 1:numel(fits)
  if any(strcmp(fits(k).column, labels))
    [fitted, at] = ismember(tau, fits(k).tau);
    columns(fitted, 1) = fits(k).fit(at(fitted)) - 1;
    columns(fitted, 2) = fits(k).residuals(at(fitted));
    return;
  end
end

function weights = nonzero_weights(sem)
% Gsem is 0 at a lag where every segment gave the same G (below a
% recording's dead time, G - 1 = -1), which a fit program takes for
% sigma = 0. Such a lag gets the weight korvane_fit gives it, the mean
% Gsem^2 of its neighbours, and where they are 0 too (no pair of photons in
% any segment: no information) the column's largest Gsem. A column
% without any positive Gsem has no weights.
weights = sem;
zero = weights == 0;
if ~any(zero)
  return;
end
if ~any(weights > 0)
  weights = NaN(size(sem));
  return;
end
smoothed = kv.fit.smooth_sem(sem);
weights(zero) = smoothed(zero);
empty = zero & ~(weights > 0);
weights(empty) = max(sem(sem > 0));
