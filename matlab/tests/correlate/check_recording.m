function failures = check_recording(distFolder)
%CHECK_RECORDING  The virtual correlator's recordings (record=PATH in
%   korvane_measure's Settings) read back by korvane_correlate: the same G,
%   count rates, trace and histogram as the live measurement, to the bit,
%   for a continuous sample, real detectors and a pulsed sample with two
%   interleaved lasers, as PTU and (names ending .h5) as Photon-HDF5; and a
%   path that exists is never written to.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
pie_settings = ['Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 ' ...
  'lifetimeGreen=1e-9 lifetimeRed=4e-9 irfWidth=0.1e-9 scatter=0.3'];
cases = {
  'continuous', 'dual', 'N=1.5 tauD=80e-6', 'generic T2', '.ptu'
  'detectors', 'quad', 'deadTime=30e-9 afterpulsing=0.02 delay2=5e-9', 'generic T2', '.ptu'
  'interleaved', 'quad', pie_settings, 'generic T3', '.ptu'
};
if ~ispc()
  % A name ending .h5 records Photon-HDF5 (the Linux build has the HDF5 library).
  cases(end + 1, :) = {'detectors', 'quad', 'deadTime=30e-9 afterpulsing=0.02 delay2=5e-9', 'Photon-HDF5', '.h5'};
  cases(end + 1, :) = {'interleaved', 'quad', pie_settings, 'Photon-HDF5', '.h5'};
end
for c = 1:size(cases, 1)
  path = fullfile(work, [cases{c, 1} cases{c, 5}]);
  m = korvane_measure(1.5, 'Mode', cases{c, 2}, 'Segments', 1, 'Settings', ...
    ['seed=11 clock=virtual step=0.1 ' cases{c, 3} ' record="' path '"']);
  r = korvane_correlate(path, 'Mode', cases{c, 2}, 'Segments', 1);
  failures = expect(failures, strcmp(r.format, cases{c, 4}) && r.elapsed == m.elapsed, ...
    sprintf('%s%s: the recording is %s, %.9g s as measured (%.9g s)', cases{c, 1}, cases{c, 5}, r.format, ...
    r.elapsed, m.elapsed));
  failures = expect(failures, isequaln(r.G, m.G) && isequaln(r.tau, m.tau) && isequaln(r.countRate, m.countRate), ...
    sprintf('%s%s: korvane_correlate gives the live G and count rates to the bit', cases{c, 1}, cases{c, 5}));
  failures = expect(failures, isequaln(r.trace, m.trace) && isequaln(r.histogram, m.histogram), ...
    sprintf('%s%s: and the live trace and histogram', cases{c, 1}, cases{c, 5}));
end

% A recording of several segments (each a start) is refused before anything starts.
id = error_of(@() korvane_measure(1, 'Segments', 2, 'Settings', ['clock=virtual record="' fullfile(work, 'two.ptu') '"']));
failures = expect(failures, strcmp(id, 'korvane:badSettings') && ~exist(fullfile(work, 'two.ptu'), 'file'), ...
  sprintf('record= with two segments is refused with korvane:badSettings (got ''%s'')', id));

% Recording onto a path that holds something refuses to start and leaves it.
existing = fullfile(work, 'existing.ptu');
f = fopen(existing, 'w');
fwrite(f, uint8([1 2 3]));
fclose(f);
id = error_of(@() korvane_measure(0.5, 'Segments', 1, 'Settings', ['clock=virtual record="' existing '"']));
f = fopen(existing, 'r');
bytes = fread(f, Inf, 'uint8=>uint8')';
fclose(f);
failures = expect(failures, ~isempty(id) && isequal(bytes, uint8([1 2 3])), ...
  sprintf('a recording never overwrites a file (refused with ''%s'')', id));

% Gates on a recording of the pulsed sample: refused when malformed or on a
% T2 file, recorded in the result, and each gated photon left out.
pie = fullfile(work, 'interleaved.ptu');
t2 = fullfile(work, 'continuous.ptu');
cases = {
  {pie, 'Gates', [1 2 3]}, 'korvane:badGates'
  {pie, 'Gates', [5 5]}, 'korvane:badGates'
  {pie, 'Gates', [-1 5]}, 'korvane:badGates'
  {pie, 'Gates', [1 NaN]}, 'korvane:badGates'
  {pie, 'Gates', [1 2; 3 4; 5 6]}, 'korvane:badGates'
};
for c = 1:size(cases, 1)
  args = cases{c, 1};
  id = error_of(@() korvane_correlate(args{:}));
  failures = expect(failures, strcmp(id, cases{c, 2}), sprintf('Gates case %d is refused with %s (got ''%s'')', ...
    c, cases{c, 2}, id));
end
said = message_of(@() korvane_correlate(t2, 'Gates', [1 20], 'Segments', 1));
failures = expect(failures, ~isempty(strfind(said, 'need a T3 file')), ...
  sprintf('Gates on a T2 file fail, saying why (%s)', said));
whole = korvane_correlate(pie, 'Mode', 'quad', 'Kind', 'cross', 'Segments', 1);
gated = korvane_correlate(pie, 'Mode', 'quad', 'Kind', 'cross', 'Segments', 1, 'Gates', [0.5 25; 25 50]);
failures = expect(failures, isequal(gated.gates, [0.5 25; 25 50]) && isempty(whole.gates), ...
  'the result holds the gates used');
if ~ispc()
  % The Photon-HDF5 recording's nanotimes gate as the PTU file's micro times do.
  gatedHdf5 = korvane_correlate(fullfile(work, 'interleaved.h5'), 'Mode', 'quad', 'Kind', 'cross', 'Segments', 1, ...
    'Gates', [0.5 25; 25 50]);
  failures = expect(failures, isequaln(gatedHdf5.G, gated.G) && isequaln(gatedHdf5.countRate, gated.countRate), ...
    'Gates on the Photon-HDF5 recording give the PTU recording''s gated G and count rates');
end
failures = expect(failures, all(gated.countRate < whole.countRate) && all(gated.countRate > 0.3 * whole.countRate), ...
  sprintf('the windows keep part of each detector''s photons (%.4g and %.4g of %.4g and %.4g counts/s)', ...
  gated.countRate, whole.countRate));

% The decay of each detector: green after laser 1 on detector 1, red after
% laser 2 (25 ns) on detector 2, every photon of the file counted; none for T2.
d = gated.decay;
[~, peak] = max(d.counts);
failures = expect(failures, isstruct(d) && abs(d.resolution - 1.5625e-9 / 64) < 1e-20 && ...
  size(d.counts, 2) == 2 && d.time(peak(1)) < 1e-9 && abs(d.time(peak(2)) - 25e-9) < 1e-9 && ...
  isequal(d.gates, gated.gates), sprintf('r.decay: peaks at %.3g and %.3g ns', d.time(peak) * 1e9));
failures = expect(failures, all(abs(sum(d.counts) ./ (whole.countRate * whole.elapsed) - 1) < 1e-6), ...
  'r.decay counts every photon of each detector');
failures = expect(failures, isempty(korvane_correlate(t2, 'Segments', 1).decay), 'a T2 file has no decay');
% Drawn with the gates shaded; a result without a decay leaves the panel empty.
fig = korvane_plot(gated, 'Panels', {'correlation', 'decay'});
bands = findobj(fig, 'type', 'patch', 'visible', 'on');
close(fig);
fig = korvane_plot(whole, 'Panels', {'correlation', 'trace', 'histogram', 'decay'});
empty = findobj(fig, 'type', 'patch', 'visible', 'on');
close(fig);
% (the lags below the instrument's are shaded in both)
failures = expect(failures, numel(bands) == numel(empty) + 2, ...
  sprintf('korvane_plot''s decay panel shades the two gates (%d shaded areas; %d without gates)', numel(bands), ...
  numel(empty)));

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');
