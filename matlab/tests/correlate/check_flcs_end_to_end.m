function failures = check_flcs_end_to_end(distFolder)
%CHECK_FLCS_END_TO_END  Lifetime filters through the virtual correlator's
%   weighted streams (filters=PATH): weights of each detector on its own
%   channel and indicators of micro-time windows give the plain and the
%   gated G; a recording of two dyes of 1 and 4 ns told apart by
%   korvane_correlate's Lifetimes (each one's N and tauD near the truth,
%   their cross-correlation flat) and by Patterns of reference decays;
%   korvane_plot's names and patterns of the components.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
pie = fullfile(work, 'pie.ptu');
record_measurement(pie, 2, ['Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 ' ...
  'lifetimeGreen=1e-9 lifetimeRed=4e-9 irfWidth=0.1e-9 background=1000']);
failures = end_to_end(failures, work, pie);
rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');


function failures = end_to_end(failures, work, pie)
% ---- Through the virtual correlator's weighted streams.
% Weights that pick detector d's photons for channel d give the plain G;
% indicators of a window of micro-time steps give that window's gated G.
plain = korvane_correlate(pie, 'Mode', 'quad', 'Segments', 1);
resolution = plain.decay.resolution;
n = size(plain.decay.counts, 1);
span = plain.fileDuration;
% Windows on whole steps: from step m0 up to (not with) m1, the gate's edges
% half a step off every photon's micro time.
steps = [41 1024; 1030 2000];
gates = (steps - 0.5) * resolution;
ones1 = zeros(n, 2, 2);
ones1(:, 1, 1) = 1;
ones1(:, 2, 2) = 1;
window = zeros(n, 2, 2);
window(steps(1, 1) + 1:steps(1, 2), 1, 1) = 1;
window(steps(2, 1) + 1:steps(2, 2), 2, 2) = 1;
cases = {ones1, '', 'all-ones weights of each detector on its channel give the plain G'
  window, sprintf(' gate1=%.17g,%.17g gate2=%.17g,%.17g', gates'), 'gate-indicator weights give the gated G'};
for c = 1:size(cases, 1)
  path = fullfile(work, sprintf('weights%d.txt', c));
  kv.correlate.filter_file(path, struct('resolution', resolution, 'weights', cases{c, 1}));
  text = sprintf('source=file file="%s" pace=fast seed=1', pie);
  weighted = korvane_measure(span, 'Mode', 'quad', 'Segments', 1, 'Progress', false, 'Settings', ...
    [text ' filters="' path '"']);
  counted = korvane_measure(span, 'Mode', 'quad', 'Segments', 1, 'Progress', false, 'Settings', [text cases{c, 2}]);
  use = isfinite(counted.G) & isfinite(weighted.G);
  failures = expect(failures, isequal(isfinite(counted.G), isfinite(weighted.G)) && ...
    max(abs(weighted.G(use) - counted.G(use))) < 1e-9 * max(abs(counted.G(use))), ...
    sprintf('%s (largest difference %.3g)', cases{c, 3}, max(abs(weighted.G(use) - counted.G(use)))));
end

% ---- Two kinds of molecule told apart by their lifetimes: a 1 ns dye
% (N 1.5, tauD 40 us) and a 4 ns dye (N 1, tauD 300 us), 2 kHz dark counts.
truthN = [1.5 1];
truthTau = [40e-6 300e-6];
pulses = 'laserPeriod=50e-9 irfWidth=0.15e-9 background=2000';
two = fullfile(work, 'two.ptu');
twoKind = sprintf('N=%g tauD=%g lifetime=1e-9 N2=%g tauD2=%g lifetime2=4e-9 brightness2=45000 %s', ...
  truthN(1), truthTau(1), truthN(2), truthTau(2), pulses);
if ~isempty(error_of(@() record_measurement(two, 20, twoKind)))
  % Without the second kind: the two-colour sample, its red label (4 ns)
  % and the green's crosstalk of 1 (1 ns) on detector 2.
  record_measurement(two, 20, sprintf(['Ngreen=%g tauDgreen=%g lifetimeGreen=1e-9 Nred=%g tauDred=%g lifetimeRed=4e-9 ' ...
    'crosstalk=1 %s'], truthN(1), truthTau(1), truthN(2), truthTau(2), pulses));
end
r = korvane_correlate(two, 'Lifetimes', [1 4], 'Components', {'fast', 'slow', 'dark'}, 'Segments', 20);
failures = expect(failures, strcmp(r.mode, 'quad') && isequal(r.components, {'fast', 'slow', 'dark'}) && ...
  strcmp(r.filters.source, 'Lifetimes') && isequal(size(r.filters.weights), [size(r.filters.time, 1) 3 2]) && ...
  ~isempty(strfind(r.settings, 'filters=')) && isempty(dir(fullfile(work, 'filters-*.txt'))), ...
  'Lifetimes: mode quad, the components and filters in r, the filter file gone after the call');
for c = 1:2
  f = korvane_fit(r, '3D', 'Column', c, 'LagRange', [1e-6 1]);
  failures = expect(failures, abs(f.values.N / truthN(c) - 1) < 0.15 && abs(f.values.tauD / truthTau(c) - 1) < 0.2, ...
    sprintf('component %s: N %.3f +- %.3f (truly %g), tauD %.3g +- %.2g s (truly %g)', r.components{c}, ...
    f.values.N, f.errors.N, truthN(c), f.values.tauD, f.errors.tauD, truthTau(c)));
end
keep = r.tau > 2e-6 & r.tau < 2e-5;
means = arrayfun(@(s) mean(s.G(keep, 3)) - 1, r.segments(r.valid));
cross = mean(r.G(keep, 3) - 1);
failures = expect(failures, abs(cross) < max(3 * std(means) / sqrt(numel(means)), 0.03) && ...
  mean(r.G(keep, 1) - 1) > 0.3, sprintf('their cross-correlation is flat: %.4f +- %.4f (auto %.3f)', cross, ...
  std(means) / sqrt(numel(means)), mean(r.G(keep, 1) - 1)));
% korvane_fccs takes the components as two colours: none of either kind
% carries the other.
c = korvane_fccs(r, 'LagRange', [1e-6 1], 'Diffusion', 'kind');
failures = expect(failures, abs(c.values.Nboth) < max(3 * c.errors.Nboth, 0.05) && ~c.binding && ...
  abs(c.values.Ngreen / truthN(1) - 1) < 0.15 && abs(c.values.Nred / truthN(2) - 1) < 0.15, ...
  sprintf('korvane_fccs of the components: Ngreen %.3f, Nred %.3f, Nboth %.4f +- %.4f (truly %g, %g, 0)', ...
  c.values.Ngreen, c.values.Nred, c.values.Nboth, c.errors.Nboth, truthN));
% The same with the patterns of reference measurements of each dye alone
% and a uniform one: the components as the lifetimes gave them.
references = zeros(size(r.filters.time, 1), 3, 2);
lifetimes = [1e-9 4e-9];
for c = 1:2
  alone = fullfile(work, sprintf('alone%d.ptu', c));
  record_measurement(alone, 5, sprintf('N=1 lifetime=%g laserPeriod=50e-9 irfWidth=0.15e-9 background=0', lifetimes(c)));
  d = korvane_correlate(alone, 'Segments', 1).decay;
  references(1:size(d.counts, 1), c, :) = reshape(d.counts, [], 1, 2);
end
references(:, 3, :) = 1;
p = korvane_correlate(two, 'Patterns', references, 'Segments', 20);
failures = expect(failures, strcmp(p.filters.source, 'Patterns') && ...
  max(abs(p.filters.photons(1:2, :) ./ r.filters.photons(1:2, :) - 1)) < 0.05 && ...
  abs(mean(p.G(keep, 1)) / mean(r.G(keep, 1)) - 1) < 0.1, ...
  sprintf('Patterns of reference decays: the photons of each component as with Lifetimes (%s vs %s)', ...
  mat2str(p.filters.photons(1:2, :), 4), mat2str(r.filters.photons(1:2, :), 4)));
fig = korvane_plot(r, 'Column', 'all', 'Panels', {'correlation', 'decay'});
shown = findobj(fig, 'type', 'line', 'linestyle', '--', 'visible', 'on');
close(fig);
failures = expect(failures, isequal(kv.result.column_names(r, 1:4), {'fast', 'slow', 'fast x slow', 'slow x fast'}) && ...
  numel(shown) >= 2, sprintf('korvane_plot names the components'' curves and draws their patterns (%d dashed)', ...
  numel(shown)));
% Without Column, every component's curve and both crosses, named.
fig = korvane_plot(r);
named = get(findobj(fig, 'tag', 'legend'), 'string');
close(fig);
failures = expect(failures, isequal(named(:)', {'fast', 'slow', 'fast x slow', 'slow x fast'}), ...
  sprintf('korvane_plot of a filtered result draws all its curves by default (%s)', strjoin(cellstr(named), ', ')));

