function failures = check_decay_formats(distFolder, writer)
%CHECK_DECAY_FORMATS  r.decay from the virtual correlator's count, for every
%   T3 format: the PTU files' counts those of an independent reader of
%   their records (ptu_decay_reference), a PT3 file's those of a PTU file
%   of the same photons, a HydraHarp file's 25000 steps whole; a Photon-HDF5
%   recording of a pulsed start (Linux) has the decay of a PTU recording of
%   the same start, and its lifetime filters ('Lifetimes') give the PTU
%   recording's G and components near the truth; a T2 file has none, and
%   its filters are refused.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
pulsed = 'N=1 tauD=50e-6 lifetime=3e-9 laserPeriod=25e-9 irfWidth=0.1e-9 background=3000';

% ---- Files of the sample's photons written by the test writer.
formats = {'ptu-picoharp-t3', 'ptu', 'PicoHarp T3'
           'ptu-hydraharp-t3', 'ptu', 'HydraHarp T3'
           'pt3', 'pt3', 'PT3'};
decays = cell(1, size(formats, 1));
for k = 1:size(formats, 1)
  path = write_recording(writer, formats{k, 1}, fullfile(work, sprintf('written%d.%s', k, formats{k, 2})), 2, 3, ...
    pulsed);
  r = korvane_correlate(path, 'Segments', 1);
  d = r.decay;
  decays{k} = d;
  failures = expect(failures, ~isempty(d) && isequal(fieldnames(d), {'resolution'; 'time'; 'counts'; 'gates'}) && ...
    size(d.counts, 2) == 2 && all(sum(d.counts, 1) > 0) && ...
    isequal(d.time, (0:size(d.counts, 1) - 1)' * d.resolution) && isempty(d.gates), ...
    sprintf('%s: r.decay with its fields, %d steps of %.4g ps', formats{k, 3}, size(d.counts, 1), ...
    d.resolution * 1e12));
  if strcmp(formats{k, 2}, 'ptu')
    want = ptu_decay_reference(path, r.detectors, []);
    failures = expect(failures, isequal(d.counts, want.counts) && d.resolution == want.resolution, ...
      sprintf('%s: the counts of its records, step for step (%d steps, %d and %d photons; reader: %d steps)', ...
      formats{k, 3}, size(d.counts, 1), sum(d.counts), size(want.counts, 1)));
  end
end
failures = expect(failures, size(decays{2}.counts, 1) > 20000, ...
  sprintf('the HydraHarp file''s decay runs over its 25 ns period: %d steps', size(decays{2}.counts, 1)));
failures = expect(failures, isequal(decays{3}.counts, decays{1}.counts) && ...
  abs(decays{3}.resolution / decays{1}.resolution - 1) < 1e-6, ...
  'PT3: the decay of the PTU file of the same photons');
% Gates go with the decay, which counts every photon all the same.
gated = korvane_correlate(fullfile(work, 'written1.ptu'), 'Segments', 1, 'Gates', [2 10]);
failures = expect(failures, isequal(gated.decay.counts, decays{1}.counts) && isequal(gated.decay.gates, [2 10; 2 10]), ...
  'Gates: r.decay.gates the windows, its counts all photons');

% ---- T2 files: no decay, and no filters.
t2 = write_recording(writer, 'ptu-hydraharp-t2', fullfile(work, 't2.ptu'), 1, 3, 'N=1 tauD=50e-6');
failures = expect(failures, isempty(korvane_correlate(t2, 'Segments', 1).decay), 'a T2 PTU file has no decay');
failures = expect(failures, strcmp(error_of(@() korvane_correlate(t2, 'Lifetimes', [1 4])), ...
  'korvane:filtersNeedMicroTimes'), 'a T2 file''s lifetime filters are refused');

if ~ispc()
  % ---- Recordings of one pulsed start as PTU and as Photon-HDF5.
  truthN = [1.5 1];
  truthTau = [40e-6 300e-6];
  sample = sprintf(['N=%g tauD=%g lifetime=1e-9 N2=%g tauD2=%g lifetime2=4e-9 brightness2=45000 laserPeriod=50e-9 ' ...
    'irfWidth=0.15e-9 background=2000'], truthN(1), truthTau(1), truthN(2), truthTau(2));
  ptu = fullfile(work, 'two.ptu');
  h5 = fullfile(work, 'two.h5');
  seconds = 8;
  record_measurement(ptu, seconds, sample);
  record_measurement(h5, seconds, sample);
  started = tic;
  a = korvane_correlate(ptu, 'Segments', 1);
  b = korvane_correlate(h5, 'Segments', 1);
  failures = expect(failures, strcmp(b.format, 'Photon-HDF5') && isequal(a.decay, b.decay) && ...
    isequal(a.decay.counts, ptu_decay_reference(ptu, a.detectors, []).counts), ...
    sprintf(['a %g s pulsed start recorded as Photon-HDF5 has the decay of its PTU recording (%d steps of ' ...
     '%.4g ps, %d photons), which is that of its records (both correlated in %.2f s)'], seconds, ...
    size(b.decay.counts, 1), b.decay.resolution * 1e12, sum(b.decay.counts(:)), toc(started)));
  lifetimes = korvane_correlate(h5, 'Lifetimes', [1 4], 'Segments', 8);
  reference = korvane_correlate(ptu, 'Lifetimes', [1 4], 'Segments', 8);
  names = fieldnames(reference.filters);
  differ = names(~cellfun(@(n) isequaln(lifetimes.filters.(n), reference.filters.(n)), names));
  % The weighted sums may add up in another order as the files' reads fall:
  % the same to rounding.
  failures = expect(failures, isequal(isnan(lifetimes.G), isnan(reference.G)) && ...
    max(abs(lifetimes.G(:) - reference.G(:))) < 1e-12 && isempty(differ) && ...
    isequal(lifetimes.decay, reference.decay), sprintf(['Lifetimes on the Photon-HDF5 recording: the filters ' ...
    'and G of the PTU recording, to rounding (largest difference of G %.3g; filters differ in: %s)'], ...
    max(abs(lifetimes.G(:) - reference.G(:))), strjoin(differ', ', ')));
  for c = 1:2
    f = korvane_fit(lifetimes, '3D', 'Column', c, 'LagRange', [1e-6 1]);
    failures = expect(failures, abs(f.values.N / truthN(c) - 1) < 0.25 && abs(f.values.tauD / truthTau(c) - 1) < 0.35, ...
      sprintf('Photon-HDF5, component %d: N %.3f +- %.3f (truly %g), tauD %.3g +- %.2g s (truly %g)', c, ...
      f.values.N, f.errors.N, truthN(c), f.values.tauD, f.errors.tauD, truthTau(c)));
  end
  continuous = fullfile(work, 'continuous.h5');
  record_measurement(continuous, 1, 'N=1 tauD=50e-6');
  failures = expect(failures, isempty(korvane_correlate(continuous, 'Segments', 1).decay) && ...
    strcmp(error_of(@() korvane_correlate(continuous, 'Lifetimes', [1 4])), 'korvane:filtersNeedMicroTimes'), ...
    'a Photon-HDF5 recording without nanotimes: no decay, its lifetime filters refused');
end
rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');
fprintf('%d failed\n', failures);

