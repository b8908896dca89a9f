function study_flcs_pie(distFolder, seconds)
%STUDY_FLCS_PIE  Lifetime filtering and PIE of korvane_correlate on
%   recordings of the pulsed virtual sample, as a table against the truth:
%   FLCS separating a 1 ns and a 4 ns dye of different diffusion times
%   (each component's N and tauD with their errors, and the flat cross),
%   and PIE-FCCS (Kind 'pie') with crosstalk 0.1, without binding (the
%   cross flat within its noise) and with half the green molecules bound
%   (korvane_fccs's Nboth within its error).
%   distFolder: the Octave distribution folder; seconds: of each recording.
if nargin < 2
  seconds = 30;
end
addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'matlab', 'tests', 'harness'));
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
parts = 20;
keep = @(r) r.tau > 2e-6 & r.tau < 2e-5;
fprintf('%-34s %-10s %-20s %-28s %s\n', 'case', 'curve', 'N (true)', 'tauD us (true)', 'G-1 at 2-20 us');

% ---- FLCS: a 1 ns dye (tauD 40 us) and a 4 ns dye (tauD 300 us) on one
% detector, with dark counts. The one-colour sample's second kind of
% molecule where the virtual correlator has it; else the two-colour
% sample, whose red label (4 ns) and green label's crosstalk of 1 (1 ns)
% share detector 2 (detector 1 then holds the green alone: the filters of
% each detector count it as component 1 too).
pulses = 'laserPeriod=50e-9 irfWidth=0.15e-9 background=2000';
truthN = [1.5 1];
truthTau = [40e-6 300e-6];
twoKind = sprintf('N=%g tauD=%g lifetime=1e-9 N2=%g tauD2=%g lifetime2=4e-9 brightness2=45000 %s', ...
  truthN(1), truthTau(1), truthN(2), truthTau(2), pulses);
twoColour = sprintf('Ngreen=%g tauDgreen=%g lifetimeGreen=1e-9 Nred=%g tauDred=%g lifetimeRed=4e-9 crosstalk=1 %s', ...
  truthN(1), truthTau(1), truthN(2), truthTau(2), pulses);
file = fullfile(work, 'flcs.ptu');
sample = 'one-colour, two kinds';
if isempty(error_of(@() record_measurement(file, seconds, twoKind, 2027)))
  detectorsNote = 'both kinds on each detector';
else
  sample = 'two-colour, crosstalk 1';
  detectorsNote = 'both on detector 2';
  record_measurement(file, seconds, twoColour, 2027);
end
r = korvane_correlate(file, 'Lifetimes', [1 4], 'Components', {'1 ns', '4 ns', 'dark'}, 'Segments', parts);
for c = 1:2
  f = korvane_fit(r, '3D', 'Column', c, 'LagRange', [1e-6 1]);
  fprintf('%-34s %-10s %6.3f +- %5.3f (%4.2f) %7.1f +- %5.1f (%5.1f)\n', ...
    ['FLCS ' sample], r.components{c}, f.values.N, f.errors.N, truthN(c), f.values.tauD * 1e6, ...
    f.errors.tauD * 1e6, truthTau(c) * 1e6);
end
[amp, sem] = flat(r, 3, keep(r));
fprintf('%-34s %-10s %-20s %-28s %.5f +- %.5f (auto: %.3f, %.3f)\n', ['FLCS ' sample], 'cross', '', '', ...
  amp, sem, mean(r.G(keep(r), 1) - 1), mean(r.G(keep(r), 2) - 1));
fprintf('%-34s filters: %s; IRF fitted [%.3f %.3f] ns (true [0 0.15]); photons of 1 ns, 4 ns on detector 2: %.0f, %.0f\n', ...
  '', detectorsNote, r.filters.irf(2, :), r.filters.photons(1:2, 2));

% ---- PIE-FCCS: green after laser 1 on detector 1, red after laser 2 on
% detector 2, crosstalk 0.1 of the green on detector 2, 2 kHz dark counts.
pie = 'laserPeriod=50e-9 laser2Delay=25e-9 lifetimeGreen=2e-9 lifetimeRed=3.5e-9 irfWidth=0.2e-9 crosstalk=0.1 background=2000 tauD=100e-6';
windows = [0 25; 25 50];
for c = {'Ngreen=1 Nred=1 Nboth=0', 'no binding', 0; 'Ngreen=1 Nred=1 Nboth=1', 'half bound', 1}'
  file = fullfile(work, [strrep(c{2}, ' ', '_') '.ptu']);
  record_measurement(file, seconds, [c{1} ' ' pie], 2027);
  r = korvane_correlate(file, 'Mode', 'quad', 'Kind', 'pie', 'Windows', windows, 'Segments', parts);
  [amp, sem] = flat(r, 3, keep(r));
  % Each window holds half of its detector's dark counts.
  k = korvane_fccs(r, 'Background', [1000 1000], 'LagRange', [1e-6 1]);
  fprintf('%-34s %-10s %-20s %-28s %.5f +- %.5f\n', ['PIE-FCCS crosstalk 0.1, ' c{2}], 'cross', '', '', amp, sem);
  fprintf('%-34s %-10s %6.3f +- %5.3f (%4.2f)   binding claimed: %d\n', ['PIE-FCCS crosstalk 0.1, ' c{2}], ...
    'Nboth', k.values.Nboth, k.errors.Nboth, c{3}, k.binding);
end

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');



function [amp, sem] = flat(r, column, keep)
% The mean of G - 1 over the lags kept, its error from the spread of the
% segments' own means (neighbouring lags are correlated: their errors do
% not average down).
x = r.G(:, column) - 1;
amp = mean(x(keep));
means = arrayfun(@(s) mean(s.G(keep, column)) - 1, r.segments(r.valid));
sem = std(means) / sqrt(numel(means));
