function study_pulsed_gating(distFolder, seconds)
%STUDY_PULSED_GATING  Recordings of the pulsed virtual sample correlated
%   with and without time gates: 30 % scatter gated away (N of the
%   fluorescence alone), PIE-FCCS without binding (crosstalk 0.1, no
%   crosstalk correction) and with half the green molecules bound
%   (korvane_fccs's Nboth), and each recording read back to the live G.
%   distFolder: the Octave distribution folder; seconds: of each recording.
if nargin < 2
  seconds = 20;
end
addpath(fullfile(fileparts(mfilename('fullpath')), '..', '..', 'matlab', 'tests', 'harness'));
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
parts = max(4, round(seconds / 1));

% ---- 30 % scatter: N = 2 of 45 kHz molecules, 90 kHz fluorescence and
% 38.6 kHz scattered light per detector (30 % of the counts); the gate from 1
% to 49 ns leaves it out (the IRF's early half wraps to the period's end).
sample = 'N=2 tauD=100e-6 brightness=45e3 laserPeriod=50e-9 lifetime=4e-9 irfWidth=0.15e-9 scatter=1 background=38571.43';
file = record(work, 'scatter', 'dual', seconds, sample);
for g = {[], [1 49]}
  r = korvane_correlate(file, 'Mode', 'dual', 'Kind', 'cross', 'Segments', parts, 'Gates', g{1});
  % Above the lags where the pulses themselves show (a period is 50 ns).
  f = korvane_fit(r, '3D', 'Column', 'ch1xch2', 'LagRange', [1e-6 10]);
  fprintf('scatter 30 %%, gates %-8s: N %.4f +- %.4f (fluorescence alone: 2), tauD %.4g +- %.2g s, rates %.0f %.0f\n', ...
    mat2str(g{1}), f.values.N, f.errors.N, f.values.tauD, f.errors.tauD, r.countRate);
end

% ---- PIE-FCCS: green label after laser 1 on detector 1, red after laser 2
% on detector 2, crosstalk 0.1 of the green on detector 2.
pie = 'laserPeriod=50e-9 laser2Delay=25e-9 lifetimeGreen=2e-9 lifetimeRed=3.5e-9 irfWidth=0.2e-9 crosstalk=0.1 background=2000 tauDgreen=80e-6 tauDred=120e-6 tauDboth=150e-6';
windows = [0 25; 25 50];
for c = {'Ngreen=1 Nred=1 Nboth=0', 'no binding'; 'Ngreen=1 Nred=1 Nboth=1', 'half bound'}'
  file = record(work, strrep(c{2}, ' ', '_'), 'quad', seconds, [c{1} ' ' pie]);
  for g = {[], windows}
    r = korvane_correlate(file, 'Mode', 'quad', 'Segments', parts, 'Gates', g{1});
    x = r.G(:, 3) - 1;
    keep = r.tau > 2e-6 & r.tau < 2e-5;
    amp = mean(x(keep));
    % Its error from the spread of the segments' own means (neighbouring
    % lags are correlated: their errors do not average down).
    means = arrayfun(@(g) mean(g.G(keep, 3)) - 1, r.segments);
    sem = std(means) / sqrt(numel(means));
    % Background of the gated windows: half of each detector's dark counts.
    background = [2000 2000] * (isempty(g{1}) + ~isempty(g{1}) * 0.5);
    k = korvane_fccs(r, 'Background', background, 'Diffusion', 'kind', 'LagRange', [1e-6 10]);
    fprintf('PIE %-10s gates %-18s: G12-1 at 2-20 us %.5f +- %.5f (%d lags), Nboth %.3f +- %.3f (true %s), binding %d\n', ...
      c{2}, mat2str(g{1}), amp, sem, nnz(keep), k.values.Nboth, k.errors.Nboth, c{1}(end), k.binding);
  end
end

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');


function path = record(work, name, mode, seconds, sample)
% A live measurement that records; its recording must give its G to the bit.
path = fullfile(work, [name '.ptu']);
m = korvane_measure(seconds, 'Mode', mode, 'Segments', 1, 'Settings', ...
  ['seed=2027 clock=virtual step=0.5 ' sample ' record="' path '"']);
r = korvane_correlate(path, 'Mode', mode, 'Segments', 1);
fprintf('%-10s: recording read back gives the live G to the bit: %d (%s, %.6g s)\n', name, ...
  isequaln(r.G, m.G) && isequaln(r.countRate, m.countRate), r.format, r.elapsed);
