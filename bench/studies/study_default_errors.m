function study_default_errors(distFolder, sample, firstSeed, lastSeed, outFile, duration, varargin)
%STUDY_DEFAULT_ERRORS  The errors of the plain call, r = korvane_measure(
%   duration); f = korvane_fit(r, '3D'), against the scatter of its values
%   over independent runs of one sample of the virtual correlator: sample
%   is its settings text without seed and clock (such as '' for the
%   default sample or 'tauD=2e-3'), runs firstSeed to lastSeed, duration
%   10 s unless given. Each run is a line of outFile: the seed, the
%   number of segments, tauD and its error, N and its error, chi2red and
%   the error method's first word. Not a check: it runs offline, for as
%   many seeds as the comparison needs; several processes may share the
%   seeds by their ranges. The virtual clock (readouts 0.25 s of
%   measurement time apart) gives the photons the wall clock would, faster.
%   Further inputs are options of korvane_measure, to compare with the
%   default (such as 'Segments', 1).
%   Example: study_default_errors(dist, '', 1, 20, 'fast-1.txt')
if nargin < 6 || isempty(duration)
  duration = 10;
end
folder = layer_folder(distFolder);
out = fopen(outFile, 'w');
if out < 0
  error('korvane:study:cannotWrite', 'Cannot write %s: give a file in a folder you may write to.', outFile);
end
warning('off', 'korvane:fit:shortSegments');
warning('off', 'korvane:fit:fewSegments');
for seed = firstSeed:lastSeed
  text = strtrim(sprintf('%s clock=virtual step=0.25 seed=%d', sample, 1000 * seed));
  r = korvane_measure(duration, 'Settings', text, 'Progress', false, varargin{:});
  f = korvane_fit(r, '3D');
  method = strtok(f.errorMethod);
  fprintf(out, '%d %d %.9g %.9g %.9g %.9g %.6g %s\n', seed, numel(r.segments), f.values.tauD, f.errors.tauD, ...
    f.values.N, f.errors.N, f.chi2red, method);
end
fclose(out);
drop_layer_folder(folder);
