function failures = check_fit_models(distFolder)
%CHECK_FIT_MODELS  korvane_fit and korvane_plot on curves of known
%   parameters: every model recovers its parameters from its exact curve;
%   the Jacobian errors of curves with independent noise of known sigma
%   have pulls of width 1, and the jackknife over segments agrees with them
%   there; the defaults (lag range, weights, fixed kappa), the derived
%   quantities, the plot, the warnings, and every refusal with its
%   identifier.
failures = 0;
addpath(distFolder);
tau = logspace(-8, 0, 300)';

% ---- every model from its exact curve
cases = {
  '3D',             struct('N', 3, 'tauD', 80e-6),                                   {}
  '2D',             struct('N', 0.5, 'tauD', 1e-3),                                  {}
  '3D+T',           struct('N', 1.5, 'tauD', 2e-4, 'T', 0.25, 'tauT', 4e-6),         {}
  '2D+T',           struct('N', 20, 'tauD', 5e-5, 'T', 0.1, 'tauT', 1e-6),           {}
  '3D+3D',          struct('N', 2, 'tauD', 20e-6, 'tauD2', 2e-3, 'fraction', 0.4),   {}
  '2D+2D',          struct('N', 2, 'tauD', 10e-6, 'tauD2', 1e-3, 'fraction', 0.7),   {}
  '3D+3D+T',        struct('N', 1, 'tauD', 30e-6, 'tauD2', 1e-3, 'fraction', 0.5, 'T', 0.2, 'tauT', 1e-6), {}
  '3D+3D+3D',       struct('N', 1, 'tauD', 3e-6, 'tauD2', 1e-4, 'tauD3', 5e-3, 'fraction', 0.3, 'fraction3', 0.3), {}
  'anomalous 3D',   struct('N', 4, 'tauD', 1e-4, 'alpha', 0.75),                     {}
  'anomalous 2D+T', struct('N', 4, 'tauD', 1e-3, 'alpha', 1.2, 'T', 0.3, 'tauT', 2e-6), {}
  '3D',             struct('N', 3, 'tauD', 80e-6, 'kappa', 3, 'Ginf', 1.002),       {'Free', {'kappa', 'Ginf'}}
  '3d+t',           struct('N', 0.2, 'tauD', 5e-3, 'T', 0.5, 'tauT', 10e-6),         {}
};
for n = 1:size(cases, 1)
  [model, truth, options] = cases{n, :};
  G = exact_curve(model, truth, tau);
  r = struct('tau', tau, 'G', G, 'Gsem', 1e-3 * (G - 0.5));
  f = korvane_fit(r, model, 'Jackknife', false, options{:});
  names = fieldnames(truth);
  worst = 0;
  for k = 1:numel(names)
    worst = max(worst, abs(f.values.(names{k}) / truth.(names{k}) - 1));
  end
  failures = expect(failures, worst < 1e-5 && f.converged && f.chi2red < 1e-12, ...
    sprintf('%-14s from its exact curve: largest relative deviation %.1e', model, worst));
end

% Defaults: kappa 5 and Ginf 1 stay fixed, the parameters keep the help's
% names, a free kappa is fitted.
truth = struct('N', 3, 'tauD', 80e-6);
r = struct('tau', tau, 'G', exact_curve('3D', truth, tau), 'Gsem', 1e-3 * ones(size(tau)));
f = korvane_fit(r, '3D', 'Jackknife', false);
failures = expect(failures, isequal(f.parameters, {'N', 'tauD', 'kappa', 'Ginf'}) && ...
  isequal(f.free, {'N', 'tauD'}) && f.values.kappa == 5 && f.values.Ginf == 1 && ...
  f.errors.kappa == 0 && strcmp(f.model, '3D'), '3D: N and tauD free, kappa 5 and Ginf 1 fixed');
f = korvane_fit(r, '3D', 'Jackknife', false, 'Fixed', struct('kappa', 8), 'Start', struct('tauD', 1e-5));
failures = expect(failures, f.values.kappa == 8 && abs(f.values.tauD / 80e-6 - 1) > 1e-3, ...
  'Fixed kappa 8 is kept, and the fit of the wrong focus moves tauD');
f = korvane_fit(r, '3D', 'Jackknife', false, 'Upper', struct('tauD', 50e-6));
failures = expect(failures, f.values.tauD <= 50e-6 && f.values.tauD > 49.9e-6, ...
  sprintf('Upper bound 50 us holds tauD of an 80 us curve at %.4g us', f.values.tauD * 1e6));
f = korvane_fit(r, '3D+T', 'Jackknife', false, 'Fixed', {'T'}, 'Start', struct('T', 0));
failures = expect(failures, f.values.T == 0 && abs(f.values.tauD / 80e-6 - 1) < 1e-5, ...
  'Fixed {''T''} keeps the start T = 0 and fits the rest');

% ---- independent Gaussian noise of known sigma: pulls of the Jacobian
% errors, and the jackknife over segments against them
truth = struct('N', 1.5, 'tauD', 2e-4, 'T', 0.25, 'tauT', 4e-6);
G = exact_curve('3D+T', truth, tau);
sigma = 0.004 * ones(size(tau));
names = {'N', 'tauD', 'T', 'tauT'};
runs = 100;
pulls = zeros(runs, 4);
randn('state', 7); %#ok<RAND>
for k = 1:runs
  r = struct('tau', tau, 'G', G + sigma .* randn(size(tau)), 'Gsem', sigma);
  f = korvane_fit(r, '3D+T', 'Jackknife', false);
  for m = 1:4
    pulls(k, m) = (f.values.(names{m}) - truth.(names{m})) / f.errorsJacobian.(names{m});
  end
end
pullWidth = std(pulls);
failures = expect(failures, all(pullWidth > 0.8 & pullWidth < 1.2) && all(abs(mean(pulls)) < 0.3), ...
  sprintf('independent noise, %d curves: Jacobian pulls of N tauD T tauT have widths %s, means %s', ...
  runs, sprintf('%.2f ', pullWidth), sprintf('%.2f ', mean(pulls))));

% The jackknife over segments against the actual spread of the fitted
% values over independent curves of 12 segments each.
segments = 12;
runs = 30;
fitted = zeros(runs, 4);
reported = zeros(runs, 4);
for k = 1:runs
  stacked = G * ones(1, segments) + 0.004 * sqrt(segments) * randn(numel(tau), segments);
  r = struct('tau', tau, 'G', mean(stacked, 2), 'Gsem', std(stacked, 0, 2) / sqrt(segments));
  for n = 1:segments
    r.segments(n) = struct('G', stacked(:, n), 'elapsed', 100);
  end
  r.valid = true(1, segments);
  f = korvane_fit(r, '3D+T');
  fitted(k, :) = cellfun(@(name) f.values.(name), names);
  reported(k, :) = cellfun(@(name) f.errors.(name), names);
end
ratio = mean(reported) ./ std(fitted);
failures = expect(failures, strcmp(f.errorMethod, 'jackknife over 12 segments') && all(ratio > 0.75 & ratio < 1.4), ...
  sprintf('independent noise, %d curves of 12 segments: jackknife error / actual spread of N tauD T tauT = %s', ...
  runs, sprintf('%.2f ', ratio)));
r.valid(1:2) = false;
f = korvane_fit(r, '3D+T');
failures = expect(failures, strcmp(f.errorMethod, 'jackknife over 10 segments'), 'the jackknife uses the valid segments only');

% ---- lag range, weights and their fallback
G = exact_curve('3D', struct('N', 3, 'tauD', 80e-6), tau);
r = struct('tau', tau, 'G', G, 'Gsem', 1e-3 * ones(size(tau)));
r.Gsem(1:3) = NaN;
r.G(end - 9:end) = NaN;
f = korvane_fit(r, '3D', 'Jackknife', false);
failures = expect(failures, isequal(f.lagRange, [tau(4) tau(end - 10)]) && numel(f.tau) == numel(tau) - 13 && ...
  strcmp(f.weighting, 'sem'), 'default lag range: first finite weight to the last lag reached');
f = korvane_fit(r, '3D', 'Jackknife', false, 'LagRange', [1e-6 1e-2]);
failures = expect(failures, min(f.tau) >= 1e-6 && max(f.tau) <= 1e-2 && f.lagRange(1) >= 1e-6, 'LagRange limits the lags fitted');
failures = expect(failures, isequal(size(f.residuals), size(f.tau)) && ...
  max(abs(f.residuals - (f.G - f.fit))) == 0 && max(abs(f.weightedResiduals - f.residuals ./ f.sigma)) < 1e-12, ...
  'residuals are G - fit, weighted ones divided by sigma');
f = korvane_fit(r, '3D', 'Jackknife', false, 'Weights', 'none');
failures = expect(failures, strcmp(f.weighting, 'none') && all(f.sigma == 1), 'Weights none: sigma 1');

r = struct('tau', tau, 'G', G, 'countRate', [1e5 1e5], 'elapsed', 10);
[f, warned] = fit_warned(@() korvane_fit(r, '3D'));
expected = sqrt(G ./ (1e10 * diff([0; tau]) .* (10 - tau)));
failures = expect(failures, strcmp(f.weighting, 'counting') && max(abs(f.sigma ./ expected(1:numel(f.sigma)) - 1)) < 1e-12 && ...
  any(strcmp(warned, 'korvane:fit:fewSegments')) && strcmp(f.errorMethod, 'Jacobian (scaled by chi2red)'), ...
  'no Gsem: photon counting weights, Jacobian errors and a warning that says so');

% ---- background correction, counts per molecule, D and concentration
truth = struct('N', 2, 'tauD', 100e-6);
r = struct('tau', tau, 'G', exact_curve('3D', truth, tau), 'Gsem', 1e-3 * ones(size(tau)), ...
  'countRate', [1e5 5e4], 'columns', {{'ch1xch2'}});
w0 = 250e-9;
f = korvane_fit(r, '3D', 'Jackknife', false, 'Background', [1e4 2e4], 'FocusRadius', w0);
Ncorrected = 2 * (1 - 1e4 / 1e5) * (1 - 2e4 / 5e4);
failures = expect(failures, abs(f.values.Ncorrected / Ncorrected - 1) < 1e-6 && ...
  abs(f.values.countsPerMolecule / (sqrt(9e4 * 3e4) / Ncorrected) - 1) < 1e-6 && ...
  abs(f.errors.Ncorrected / f.errors.N - Ncorrected / 2) < 1e-9, ...
  sprintf('cross column, background [1e4 2e4] of rates [1e5 5e4]: Ncorrected %.4f = N (1-B1/I1)(1-B2/I2)', f.values.Ncorrected));
D = w0^2 / (4 * 100e-6);
concentration = Ncorrected / (pi^1.5 * w0^3 * 5) / 6.02214076e23 / 1000;
failures = expect(failures, abs(f.values.D / D - 1) < 1e-6 && abs(f.values.concentration / concentration - 1) < 1e-6, ...
  sprintf('focus radius 250 nm: D %.4g m^2/s, concentration %.4g mol/L (height kappa w0)', f.values.D, f.values.concentration));
f = korvane_fit(r, '3D', 'Jackknife', false, 'FocusRadius', w0, 'FocusHeight', 2 * w0);
failures = expect(failures, abs(f.values.concentration / (2 / (pi^1.5 * w0^3 * 2) / 6.02214076e23 / 1000) - 1) < 1e-6 && ...
  ~isfield(f.values, 'Ncorrected'), 'FocusHeight sets the volume; no background, no Ncorrected');
r.G = [r.G exact_curve('3D', struct('N', 4, 'tauD', 100e-6), tau)];
r.Gsem = [r.Gsem r.Gsem];
r.columns = {'ch1xch2', 'ch2xch1'};
f = korvane_fit(r, '3D', 'Jackknife', false, 'Column', 'all');
failures = expect(failures, numel(f) == 2 && strcmp(f(2).column, 'ch2xch1') && abs(f(2).values.N - 4) < 1e-5 && ...
  abs(f(1).values.N - 2) < 1e-5, 'Column all: one fit per column, with its label');
f = korvane_fit(r, '3D', 'Jackknife', false, 'Column', 'ch2xch1');
failures = expect(failures, abs(f.values.N - 4) < 1e-5, 'Column by label');

% A dark state the curve does not show is warned about, not reported as
% measured.
plain = struct('tau', tau, 'G', exact_curve('3D', struct('N', 3, 'tauD', 80e-6), tau), 'Gsem', 1e-3 * ones(size(tau)));
[f3, warned] = fit_warned(@() korvane_fit(plain, '3D+T', 'Jackknife', false));
failures = expect(failures, any(strcmp(warned, 'korvane:fit:atBound')) && abs(f3.values.tauD / 80e-6 - 1) < 1e-4, ...
  sprintf('3D+T on a curve without a dark state: T = %.2g, tauT = %.2g with a warning', f3.values.T, f3.values.tauT));
[~, warned] = fit_warned(@() korvane_fit(plain, '3D', 'Jackknife', false));
failures = expect(failures, isempty(warned), '3D on it: no warning');

% ---- korvane_plot: curve, fit, residuals and parameter box; PNG on request
file = [tempname() '.png'];
fig = korvane_plot(r, f(1), 'File', file);
fid = fopen(file, 'r');
signature = fread(fid, 8)';
fclose(fid);
delete(file);
failures = expect(failures, isequal(signature, [137 80 78 71 13 10 26 10]) && ...
  panel_count(fig) == 3, 'korvane_plot with a fit: a PNG file, three panels (curve, residuals, box)');
close(fig);
fig = korvane_plot(r, [], 'Column', 'all');
failures = expect(failures, panel_count(fig) == 1, 'korvane_plot without a fit: one panel');
close(fig);

% ---- a short measurement is warned about: G is normalised over all its
% segments, so their sum counts, not one segment's length
r = struct('tau', tau, 'G', exact_curve('3D', struct('N', 3, 'tauD', 80e-6), tau), 'Gsem', 1e-3 * ones(size(tau)));
for n = 1:3
  r.segments(n) = struct('G', r.G, 'elapsed', 0.25);
end
[~, warned] = fit_warned(@() korvane_fit(r, '3D', 'Jackknife', false));
failures = expect(failures, any(strcmp(warned, 'korvane:fit:shortSegments')), ...
  '3 segments of 0.25 s for tauD 80 us (0.75 s < 1e4 tauD): a warning');
[r.segments.elapsed] = deal(0.5);
[~, warned] = fit_warned(@() korvane_fit(r, '3D', 'Jackknife', false));
failures = expect(failures, ~any(strcmp(warned, 'korvane:fit:shortSegments')), '3 segments of 0.5 s: none');
r.valid = [true false false];
[~, warned] = fit_warned(@() korvane_fit(r, '3D', 'Jackknife', false));
failures = expect(failures, any(strcmp(warned, 'korvane:fit:shortSegments')), ...
  'only one of them valid (0.5 s): a warning');

% ---- refusals
r = struct('tau', tau, 'G', exact_curve('3D', struct('N', 3, 'tauD', 80e-6), tau), ...
  'Gsem', 1e-3 * ones(size(tau)), 'countRate', [1e5 1e5], 'columns', {{'ch1xch1'}});
blank = struct('tau', tau, 'G', nan(size(tau)), 'Gsem', nan(size(tau)));
bare = struct('tau', tau, 'G', r.G);
good = korvane_fit(r, '3D', 'Jackknife', false);
refusals = {
  @() korvane_fit(),                                              'korvane:fit:missingInput'
  @() korvane_fit(r),                                             'korvane:fit:missingInput'
  @() korvane_fit(struct('x', 1), '3D'),                          'korvane:fit:notResult'
  @() korvane_fit(struct('tau', tau, 'G', r.G(1:10)), '3D'),      'korvane:fit:notResult'
  @() korvane_fit(r, '4D'),                                       'korvane:fit:unknownModel'
  @() korvane_fit(r, '3D+3D+3D+3D'),                              'korvane:fit:unknownModel'
  @() korvane_fit(r, 3),                                          'korvane:fit:unknownModel'
  @() korvane_fit(r, '3D', 'LagRange'),                           'korvane:fit:badOption'
  @() korvane_fit(r, '3D', 5, 1),                                 'korvane:fit:badOption'
  @() korvane_fit(r, '3D', 'Speed', 1),                           'korvane:fit:unknownOption'
  @() korvane_fit(r, '3D', 'LagRange', [1 0.1]),                  'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Column', 2),                          'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Column', 'ch1xch2'),                  'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Weights', 'poisson'),                 'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Weights', [1 2 3]),                   'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Start', 5),                           'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Start', struct('tauD', 'fast')),      'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Start', struct('tauT', 1e-6)),        'korvane:fit:unknownParameter'
  @() korvane_fit(r, '3D', 'Free', 'alpha'),                      'korvane:fit:unknownParameter'
  @() korvane_fit(r, '3D', 'Fixed', {'tau'}),                     'korvane:fit:unknownParameter'
  @() korvane_fit(r, '3D', 'Lower', struct('tauD', 1e-3), 'Upper', struct('tauD', 1e-4)), 'korvane:fit:badBounds'
  @() korvane_fit(r, '3D', 'Lower', struct('N', -1)),             'korvane:fit:badBounds'
  @() korvane_fit(r, '3D+T', 'Start', struct('T', 2)),            'korvane:fit:badBounds'
  @() korvane_fit(r, '3D', 'Background', [-1 0]),                 'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Background', [2e5 2e5]),              'korvane:fit:badBackground'
  @() korvane_fit(bare, '3D', 'Background', 1e3),                 'korvane:fit:noWeights'
  @() korvane_fit(r, '3D', 'FocusRadius', -1),                    'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'FocusHeight', [1 2]),                 'korvane:fit:badValue'
  @() korvane_fit(r, '3D', 'Jackknife', 'yes'),                   'korvane:fit:badValue'
  @() korvane_fit(blank, '3D', 'Weights', 'none'),                'korvane:fit:tooFewLags'
  @() korvane_fit(r, '3D', 'LagRange', [1e-6 1.1e-6]),            'korvane:fit:tooFewLags'
  @() korvane_fit(bare, '3D'),                                    'korvane:fit:noWeights'
  @() korvane_plot(),                                             'korvane:plot:missingInput'
  @() korvane_plot(5),                                            'korvane:plot:notResult'
  @() korvane_plot(r, struct('x', 1)),                            'korvane:plot:notFit'
  @() korvane_plot(r, good, 'File'),                              'korvane:plot:badOption'
  @() korvane_plot(r, good, 'Colour', 'red'),                     'korvane:plot:unknownOption'
  @() korvane_plot(r, good, 'File', 7),                           'korvane:plot:badValue'
  @() korvane_plot(r, good, 'Column', 2),                         'korvane:plot:badValue'
  @() korvane_plot(r, [], 'Column', 3),                           'korvane:plot:badValue'
};
for n = 1:size(refusals, 1)
  [identifier, message] = error_of(refusals{n, 1});
  failures = expect(failures, strcmp(identifier, refusals{n, 2}) && ~isempty(strfind(message, 'korvane_')), ...
    sprintf('refused with %s: %s', refusals{n, 2}, message));
end
% Microseconds given for seconds leave no lag in the range: the refusal says the unit.
[identifier, message] = error_of(@() korvane_fit(r, '3D', 'LagRange', [1 1000]));
failures = expect(failures, strcmp(identifier, 'korvane:fit:tooFewLags') && ~isempty(strfind(message, 'in seconds')), ...
  ['a lag range in microseconds: ' message]);
rmpath(distFolder);
fprintf('%d failed\n', failures);

function G = exact_curve(model, p, tau)
% The models as their help writes them, from the parameters given.
defaults = struct('kappa', 5, 'Ginf', 1, 'alpha', 1, 'T', 0, 'tauT', 1, 'fraction', 0, ...
  'fraction3', 0, 'tauD2', 1, 'tauD3', 1);
names = fieldnames(defaults);
for k = 1:numel(names)
  if ~isfield(p, names{k})
    p.(names{k}) = defaults.(names{k});
  end
end
model = upper(model);
three = @(t) 1 ./ ((1 + (tau / t) .^ p.alpha) .* sqrt(1 + (tau / t) .^ p.alpha / p.kappa^2));
two = @(t) 1 ./ (1 + (tau / t) .^ p.alpha);
parts = regexp(strtrim(strrep(model, 'ANOMALOUS', '')), '\+', 'split');
times = [p.tauD p.tauD2 p.tauD3];
shares = [1 - p.fraction - p.fraction3, p.fraction, p.fraction3];
if sum(strcmp(parts, '3D') | strcmp(parts, '2D')) == 1
  shares = 1;
end
decay = zeros(size(tau));
for n = 1:numel(parts)
  if strcmp(parts{n}, '3D')
    decay = decay + shares(n) * three(times(n));
  elseif strcmp(parts{n}, '2D')
    decay = decay + shares(n) * two(times(n));
  end
end
G = p.Ginf + (1 + p.T / (1 - p.T) * exp(-tau / p.tauT)) .* decay / p.N;

function [f, warned] = fit_warned(call)
% The fit and the identifiers of the warnings it raised (shown as well).
warned = {};
lastwarn('', '');
f = call();
[~, identifier] = lastwarn();
if ~isempty(identifier)
  warned{end + 1} = identifier;
end

function panels = panel_count(fig)
% The figure's axes, less legends (axes too in Octave).
panels = 0;
found = findobj(fig, 'type', 'axes');
for k = 1:numel(found)
  panels = panels + ~strcmp(get(found(k), 'tag'), 'legend');
end
