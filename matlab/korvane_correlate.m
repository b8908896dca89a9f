function [r, overview] = korvane_correlate(files, varargin)
%KORVANE_CORRELATE  Correlate recorded photon files, each in consecutive segments.
%
%   r = korvane_correlate(FILE)
%   r = korvane_correlate(FILE, Name, Value, ...)
%   [r, overview] = korvane_correlate(FILES, ...)
%
%   Replays a photon time-tag recording (PicoQuant PTU or PT3, Photon-HDF5,
%   or the virtual correlator's plain binary layout) through the virtual
%   correlator as fast as its threads go and returns the result struct of
%   korvane_measure: korvane_fit, korvane_plot, korvane_export and
%   korvane_average take it unchanged. Needs korvane with the virtual
%   correlator's Flex02-01DC.dll beside it. Every option is checked before
%   anything starts.
%
%   SEGMENTS  Segment k is the k-th of S equal, consecutive parts of the
%   time asked for (the whole file, or Range): they do not overlap and
%   together cover it, so Gsem, korvane_fit's jackknife errors and Reject
%   mean for a file what they mean for a live measurement. The virtual
%   correlator correlates all the parts in one pass over the file, each
%   part's sums kept apart. By default S follows korvane_measure's rule
%   for Segments from the length correlated: each part at least 0.5 s and
%   250 times the slowest time the curve shows, at most 50 parts (20 for
%   10 s). That time is taken as 1 ms at first; when the curve shows a
%   slower one (the lag where G - 1 has fallen to half its value at the
%   first lags above the instrument's, about tauD), the fewer, longer
%   parts that time needs are each made of adjacent parts of that pass:
%   their sums added, so G is the same and the lags reach as far as those
%   parts' do.
%
%   FILES  FILE is a file name. FILES may also be a cell array of names, a
%   folder (its .ptu, .pt3, .h5 and .hdf5 files, by name) or a wildcard
%   such as 'data/*.ptu'; r is then a struct array with one entry per file,
%   in order. A file that fails does not stop the others: its entry holds
%   the error in r(k).error (identifier and message; both '' for a file
%   that worked) and a warning korvane:fileFailed names it; so does a file
%   whose Parallel worker dies (korvane:workerLost). overview holds
%   a table of the files: file, countRate (counts/s per detector),
%   fileDuration and elapsed (s), segments (those kept), failed.
%
%   OPTIONS (names in any case)
%
%     'Mode', 'Kind', 'BinTime', 'Reject', 'Progress'  as for korvane_measure
%                 (Progress prints the share of the file done and the
%                 photons correlated per second, once a segment).
%                 Without Mode and Kind, a file whose two detectors both
%                 recorded photons gives their cross-correlation, ch1xch2
%                 (Mode 'single', Kind 'cross'), which neither detector's
%                 dead time nor its afterpulses reach; a file of one
%                 detector gives its autocorrelation (single, auto).
%                 r.kind and r.columns say which. A Mode or Kind given
%                 wins, the other then as for korvane_measure (single,
%                 auto): 'Mode', 'dual' gives both autocorrelations.
%     'Segments'  the number of parts, 1 to 10000 (default: see above).
%     'Detectors' [a b], the file's channels for detectors 1 and 2 (default:
%                 the two lowest channels with photons).
%     'Range'     [t0 t1], the seconds of the file to correlate (default:
%                 all of it; a t1 beyond the file's end: to its end).
%     'Gates'     time gates of a T3 file (a pulsed recording): [from to] in
%                 ns after the sync for both detectors, or [from1 to1;
%                 from2 to2] for each; photons whose micro time lies
%                 outside their detector's window are left out before they
%                 are correlated (to below from: the window wraps past the
%                 period's end). Windows after each laser on the detector of
%                 its colour are pulsed interleaved excitation (PIE): with
%                 Kind 'cross', the PIE cross-correlation. r.gates holds the
%                 windows used (2 x 2, ns; [] without). For a T3 file
%                 (PTU or PT3 T3, Photon-HDF5 with nanotimes) r.decay holds
%                 each detector's micro-time histogram of the whole file,
%                 all its photons, gated or not: .resolution (s per step),
%                 .time (s after the sync), .counts (one column per
%                 detector, to the last step with photons) and .gates;
%                 [] for a T2 file; korvane_plot's 'decay' panel draws it.
%     'Kind', 'pie'  with 'Windows', [from1 to1; from2 to2] (ns after the
%                 sync): pulsed interleaved excitation, laser 1's window on
%                 detector 1 and laser 2's on detector 2 (to below from:
%                 the window wraps past the period's end). Mode single
%                 gives the PIE cross-correlation ch1xch2, dual ch1xch2 and
%                 ch2xch1, quad each window's autocorrelation (ch1xch1,
%                 ch2xch2) and both cross-correlations, which korvane_fccs
%                 takes as any two-colour result. r.kind is 'pie', r.windows
%                 and r.gates the windows; Gates are not given with it.
%     'Lifetimes' [tau1 tau2 ...] in ns (2 to 8): lifetime filtering (FLCS)
%                 of a T3 file. Each detector's decay (r.decay) is taken as
%                 a sum of one pattern per lifetime, the lifetime's
%                 exponential convolved with the instrument's response (a
%                 Gaussian whose position and width are fitted to that
%                 decay), and a uniform pattern of dark counts; each
%                 photon is then counted with the filter weights of its
%                 detector and micro time, so that channel 1 carries
%                 component 1 (tau1) and channel 2 component 2 (tau2), the
%                 others (further lifetimes, the background) filtered away.
%                 The filters of a detector with decay D (its counts per
%                 micro-time step, a step without photons taken as one) and
%                 patterns M = [p1 p2 ...] are F = (M' D^-1 M)^-1 M' D^-1:
%                 the weights that count each component once and the
%                 others not at all, with the least noise. Mode is quad
%                 unless given, so that r.G holds ch1xch1 (component 1's
%                 G), ch2xch2 (component 2's) and their cross-correlations
%                 ch1xch2 and ch2xch1, flat at 1 for components that do not
%                 move together. Neither Gates nor Kind 'pie' go with
%                 filters; a T2 file, which has no micro times, is refused.
%     'Patterns'  the components' decay patterns as data instead: n x K
%                 (K >= 2 columns, for both detectors) or n x K x 2 (a page
%                 a detector) on the file's micro-time steps, such as
%                 r.decay.counts of reference measurements (a dye alone,
%                 the buffer's scattered light); each is scaled to sum 1,
%                 components 1 and 2 first, and n must reach the file's last
%                 micro time with photons. No uniform pattern is added:
%                 give one (ones(n, 1)) to filter dark counts away.
%     'Components' the components' names, one a pattern (default: the
%                 lifetimes, as '4 ns', and 'background'; for Patterns
%                 'component 1', ...), which korvane_plot's legends show.
%                 With filters r.components holds them and r.filters what
%                 the filters were made from and are: .source ('Lifetimes'
%                 or 'Patterns'), .components, .lifetimes (ns), .irf (2 x 2,
%                 each detector's fitted [position width] in ns; [] for
%                 Patterns), .resolution (s per step), .time (n x 1, s),
%                 .patterns and .weights (n x K x 2: each component's
%                 pattern and filter on each detector; the weights of
%                 components 1 and 2 are those the photons were counted
%                 with), .photons (K x 2: each component's photons on each
%                 detector) and .share (2 x 2: of detector d's photons,
%                 the share of component k). r.decay.patterns holds the
%                 patterns too. r.countRate, trace and histogram stay the
%                 detectors' photons; component k's rate is r.countRate *
%                 r.filters.share(:, k), which korvane_fit's counts per
%                 molecule and korvane_fccs' brightness take, and which
%                 names the components (f.column 'fast'). r.settings names
%                 the filter file, which is removed when the call ends.
%     'Settings'  what real detectors do to the photons, in the virtual
%                 correlator's keys: deadTime, afterpulsing, afterpulseTime
%                 (each also for detector 1 or 2 alone, as deadTime1),
%                 delay2; also threads and seed (default seed=1, so a call
%                 gives the same result every time).
%     'Parallel'  true to correlate several files on a parallel engine that
%                 is there: in MATLAB the current pool of the Parallel
%                 Computing Toolbox (parfor; no pool is started), in Octave
%                 parcellfun of the parallel package (Debian's
%                 octave-parallel; a number gives the count of workers,
%                 default one per core; false, 0 and 1 correlate the
%                 files in this process, one after another). Each worker is a process of its own
%                 with its own virtual correlator, and the results equal the
%                 serial ones to the bit. In Octave the workers share the
%                 machine's cores out among them: each correlates a file on
%                 that many of the virtual correlator's threads (1 to 4)
%                 unless Settings name threads. MATLAB's workers need korvane's
%                 folder on their path: start the pool after addpath. Without an engine the files are
%                 correlated one after another, and a warning
%                 korvane:noParallel says so once.
%                 In Octave, the connections that pconnect of the parallel
%                 package returns spread the files over the servers of a
%                 cluster (pserver on each machine): each server correlates
%                 its files where it runs, so they and korvane must be
%                 reachable there under the same names; a server that goes
%                 away fails only the files it held (korvane:serverLost).
%                 See the user guide's "Correlating across machines".
%
%   THE RESULT r  holds every field of korvane_measure's result (elapsed is
%   the time correlated, r.trace.time counts from the start of Range) and:
%
%     file          the file's name
%     fileDuration  the file's length: the time of its last record (s)
%     range         [t0 t1] correlated (s)
%     detectors     the file's channels that are detectors 1 and 2
%     format, records  the file's format and the records read
%     shortestGap   1 x 3: the shortest gap between two photons on detector
%                   1, on detector 2, and between a photon of one and one of
%                   the other (s; NaN without two such photons)
%     syncPeriod    the time between two counted syncs of a T3 file (s; NaN
%                   for T2 and the other formats)
%     instrumentLag 10 times the larger of the longest shortestGap and the
%                   sync period: korvane_fit starts its default lag range
%                   above it (see below)
%     gates, windows, decay  the time gates, PIE windows and decays (see
%                   Gates and Kind 'pie'; [] without)
%     components, filters  the components' names and the lifetime filters
%                   (see Lifetimes; {} and [] without)
%     error         .identifier and .message of a file that failed
%
%   THE INSTRUMENT AT SHORT LAGS  On a recording G(tau) at short lags shows
%   the instrument rather than the sample: no photon follows another on a
%   detector within its dead time (nor on the other detector, when both
%   share the timing electronics), afterpulsing follows the dead time, and
%   a pulsed laser shows its period in a T3 file. G is then 0 below the
%   dead time and rises far above 1 just after it, in the auto- and the
%   cross-correlations alike. A T3 photon's time is its sync count times
%   the sync period plus its micro time times the record's resolution,
%   rounded to the correlator's 1.5625 ns; the sync period is the time
%   between two syncs the card counts, so with a sync divider d it is d
%   laser periods and the laser's pulses lie syncPeriod / d apart.
%
%   A FILE CUT SHORT (fewer records than its header announces, as a file
%   whose acquisition crashed is) is correlated to its last whole record,
%   with the warning korvane:fileShort saying how many records the header
%   announced, how many are there and where the replay ends. A file of an
%   unknown format or record type, or whose header is cut short, fails
%   with korvane:startRefused and the reason; one whose records span less
%   than a microsecond (all its photons at one time) with
%   korvane:fileTooShort. A file that spans more than a day (86400 s) of
%   the Range asked for fails with korvane:fileTooLong: give a shorter
%   Range. A file replaced by another while it is replayed fails with
%   korvane:fileChanged. Segments of a stretch without photons have no G:
%   they are left out (r.valid false) with the warning korvane:segmentsEmpty.
%
%   CTRL-C  during a call of several files correlated in this process,
%   one after another, stops the file under way and keeps the entries of
%   the files done, in order, in the variable korvane_partial of the base
%   workspace, with a message saying so.
%
%   EXAMPLE
%
%     [r, table] = korvane_correlate('recordings', 'Mode', 'quad', 'Parallel', true);
%     f = korvane_fit(r(1), '3D+T');
%     korvane_plot(r(1), f);
%     pooled = korvane_average(r);
%
%     % Lifetime filtering of a recording of two dyes of 1 and 4 ns, and PIE:
%     r = korvane_correlate('two-dyes.ptu', 'Lifetimes', [1 4], 'Components', {'fast', 'slow', 'dark'});
%     f = korvane_fit(r, '3D', 'Columns', [1 2], 'LagRange', [1e-6 1]);
%     korvane_plot(r, 'Panels', {'correlation', 'decay'});
%     p = korvane_correlate('pie.ptu', 'Mode', 'quad', 'Kind', 'pie', 'Windows', [0 25; 25 50]);
%     c = korvane_fccs(p, 'LagRange', [1e-6 10]);
%
%   See also KORVANE_MEASURE, KORVANE_AVERAGE, KORVANE_FIT, KORVANE_EXPORT.
if nargin < 1
  error('korvane:missingInput', ...
    'korvane_correlate: give a photon file, as in r = korvane_correlate(''run1.ptu'').');
end
if nargin == 2 && isstruct(varargin{1})
  % A worker of Octave's parcellfun, which finds only functions on the path:
  % one file with options already checked.
  r = kv.correlate.worker(files, varargin{1});
  return;
end
[list, many] = kv.correlate.file_list(files);
opts = kv.correlate.options(varargin);
workers = 0;
if ~isa(opts.parallel, 'pconnections')
  workers = parallel_workers(opts.parallel, numel(list));
end

if ~many
  r = kv.correlate.one_file(list{1}, opts);
  overview = file_table(r);
  return;
end
entries = cell(1, numel(list));
if isa(opts.parallel, 'pconnections')
  entries = kv.correlate.cluster_workers(opts.parallel, list, opts);
elseif workers > 0 && ~exist('OCTAVE_VERSION', 'builtin')
  parfor k = 1:numel(list)
    entries{k} = kv.correlate.worker(list{k}, opts);
  end
elseif workers > 0
  entries = kv.correlate.parallel(list, opts, workers);
else
  % A file that fails does not raise here, so the clean-up runs at Ctrl-C
  % or at the end: it keeps the files done in korvane_partial.
  kv.correlate.kept('begin', numel(list));
  cleanup = onCleanup(@() kv.correlate.kept('interrupted')); %#ok<NASGU>
  for k = 1:numel(list)
    entries{k} = kv.correlate.guarded(list{k}, opts);
    kv.correlate.kept('add', k, entries{k});
  end
end
r = [entries{:}];
kv.correlate.kept('end');
for k = 1:numel(r)
  if ~isempty(r(k).error.identifier) || ~isempty(r(k).error.message)
    warning('korvane:fileFailed', 'korvane_correlate: ''%s'' was not correlated: %s', r(k).file, ...
      r(k).error.message);
  end
end
overview = file_table(r);
if opts.progress
  print_table(overview);
end


function workers = parallel_workers(wanted, fileCount)
% The workers of the parallel engine that is there; 0 for serial: false, 0
% and 1 correlate in this process.
workers = 0;
if ~(wanted > 1) || fileCount < 2
  return;
end
if exist('OCTAVE_VERSION', 'builtin')
  if ~isempty(pkg('list', 'parallel'))
    pkg('load', 'parallel');
    workers = min([fileCount, nproc(), wanted]);
  end
elseif exist('gcp', 'file') == 2
  pool = gcp('nocreate');
  if ~isempty(pool)
    workers = pool.NumWorkers;
  end
end
if workers == 0
  warning('korvane:noParallel', ...
    ['korvane_correlate: no parallel engine (MATLAB: a pool of the Parallel Computing Toolbox, started ' ...
     'with parpool; Octave: the parallel package), so the files are correlated one after another.']);
end


function overview = file_table(r)
n = numel(r);
overview.file = {r.file}';
overview.countRate = NaN(n, 2);
overview.fileDuration = NaN(n, 1);
overview.elapsed = NaN(n, 1);
overview.segments = zeros(n, 1);
overview.failed = false(n, 1);
for k = 1:n
  overview.failed(k) = ~isempty(r(k).error.identifier) || ~isempty(r(k).error.message);
  if ~overview.failed(k)
    overview.countRate(k, :) = r(k).countRate;
    overview.fileDuration(k) = r(k).fileDuration;
    overview.elapsed(k) = r(k).elapsed;
    overview.segments(k) = sum(r(k).valid);
  end
end


function print_table(overview)
fprintf('%-40s %12s %12s %10s %9s\n', 'file', 'rate 1 kHz', 'rate 2 kHz', 'length s', 'segments');
for k = 1:numel(overview.file)
  [~, name, ext] = fileparts(overview.file{k});
  if overview.failed(k)
    fprintf('%-40s failed\n', [name ext]);
  else
    fprintf('%-40s %12.2f %12.2f %10.4g %9d\n', [name ext], overview.countRate(k, :) / 1e3, ...
      overview.fileDuration(k), overview.segments(k));
  end
end
