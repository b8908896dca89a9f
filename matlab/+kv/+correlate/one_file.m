function r = one_file(file, opts)
%ONE_FILE  korvane_correlate of one photon file with checked options:
%   the result struct, or an error with a korvane: identifier.
words = {'source', 'file'; 'file', file; 'pace', 'fast'};
if ~isempty(opts.detectors)
  words(end + 1, :) = {'detectors', sprintf('%d,%d', opts.detectors)};
end
% PIE is gating by the lasers' windows; its correlator kind follows the
% mode (kv.correlate.pie_kind).
gates = opts.gates;
kind = opts.kind;
if strcmp(opts.kind, 'pie')
  gates = opts.windows;
  kind = kv.correlate.pie_kind(opts.mode);
end
if ~isempty(gates)
  % ns to the virtual correlator's seconds.
  words(end + 1, :) = {'gate1', sprintf('%.17g,%.17g', gates(1, :) * 1e-9)};
  words(end + 1, :) = {'gate2', sprintf('%.17g,%.17g', gates(2, :) * 1e-9)};
end
if ~ischar(kv.device.start_text(opts.settings, 'seed'))
  % The detector model draws its dead times and afterpulses: a fixed seed
  % gives the same result every call, serial or parallel.
  words(end + 1, :) = {'seed', '1'};
end
base = kv.device.settings_text(words, opts.settings);
session = struct('mode', opts.mode, 'kind', kind, 'binTime', opts.binTime, 'settings', base, ...
  'progress', opts.progress);
% A measurement korvane_start left running is not stopped behind its back.
kv.device.claim('korvane_correlate', false);
s = kv.measure.begin('korvane_correlate', session);
cleanup = onCleanup(@() forget_session()); %#ok<NASGU> also on errors and Ctrl-C
s.reject = opts.reject;
if isfield(opts, 'threads') && ~isempty(opts.threads) && ~ischar(kv.device.start_text(opts.settings, 'threads'))
  % A worker among others that share the cores: the threads it was given
  % (the data are the same on any number of threads, so the result's
  % settings stay those of the same file correlated in one process).
  s.deviceText = sprintf(' threads=%d', opts.threads);
end

% What the file holds, from the virtual correlator's pass over it (kept
% for the parts that follow, so the file is read through once).
[s, facts] = file_facts(s, base);
filters = [];
share = [];
if opts.filtered
  % The filters from the file's own decay, written where only this user
  % reaches; the replay weighs each photon with them.
  decay = kv.correlate.decay(facts, []);
  filters = kv.correlate.filters(file, decay, facts.syncPeriod, opts);
  filters.path = filter_path();
  removal = onCleanup(@() remove_file(filters.path)); %#ok<NASGU>
  kv.correlate.filter_file(filters.path, filters);
  base = [base ' ' kv.device.settings_text({'filters', filters.path})];
  share = filters.share;
end
if opts.crossByDefault && all(facts.detectors >= 0) && all(facts.photons > 0)
  % Two detectors: their cross-correlation, which neither one's dead time
  % nor its afterpulses reach. The mode stays the one set up.
  s.kind = 'cross';
  s.columns = kv.result.column_labels(s.mode, s.kind);
end
if facts.cut
  if facts.announced >= 0
    held = sprintf('its header announces %d records and it holds %d', facts.announced, facts.held);
  else
    held = sprintf('it ends inside record %d', facts.held + 1);
  end
  warning('korvane:fileShort', ...
    ['korvane_correlate: ''%s'' is cut short: %s; its whole records are correlated, and the replay ' ...
     'ends with the last of them, at %.6g s of the file.'], file, held, facts.end);
end
range = [0 facts.end];
if ~isempty(opts.range)
  range = [opts.range(1) min(opts.range(2), facts.end)];
  if range(1) >= facts.end
    error('korvane:badRange', ...
      'korvane_correlate: Range [%.6g %.6g] s begins after the end of ''%s'', at %.9g s.', ...
      opts.range(1), opts.range(2), file, facts.end);
  end
end
% The trace holds a window of 52 ms for all of the range: a few photons
% spread over years would fill memory with it.
longest = 86400;
if range(2) - range(1) > longest
  device = kv.device.facts();
  error('korvane:fileTooLong', ...
    ['korvane_correlate: ''%s'' spans %.6g s, more than the %g s (a day) correlated at once (its count-rate ' ...
     'trace alone would take %.3g GB). Give a Range of at most %g s.'], file, range(2) - range(1), longest, ...
    16 * (range(2) - range(1)) / device.traceWindow / 1e9, longest);
end
instrument = kv.result.instrument_lag(facts.gaps, facts.syncPeriod);

count = opts.segments;
if isempty(count)
  % korvane_measure's rule from the file's length, for a sample of 1 ms or
  % faster ...
  count = kv.measure.default_segments(range(2) - range(1), '');
end
too_short(file, range, count, facts.end);
[s, segments] = correlate_parts(s, base, range, count, file);
if isempty(opts.segments) && isempty(s.replayEnded)
  % ... and when the curve shows a slower time, the fewer, longer parts
  % that time needs, each made of adjacent parts of this pass: their sums
  % are the sums of those parts, so the file is read once.
  first = kv.result.build(s, segments, false, false, true(1, numel(segments)), share);
  slowest = slowest_time(first, instrument);
  wanted = kv.measure.default_segments(range(2) - range(1), '', slowest);
  if isfinite(slowest) && wanted < count
    segments = merge_parts(s, segments, wanted, share);
  end
end

full = kv.result.build(s, segments, opts.reject, false, true(1, numel(segments)), share);
full.file = file;
full.fileDuration = facts.end;
full.range = range;
full.detectors = facts.detectors;
full.format = facts.format;
full.records = facts.records;
full.shortestGap = facts.gaps;
full.syncPeriod = facts.syncPeriod;
if ~(facts.syncPeriod > 0)
  full.syncPeriod = NaN;
end
full.gates = gates;
full.decay = kv.correlate.decay(facts, gates);
full.windows = [];
if strcmp(opts.kind, 'pie')
  full.kind = 'pie';
  full.windows = opts.windows;
end
full.components = {};
full.filters = [];
if opts.filtered
  full.components = opts.components;
  full.filters = rmfield(filters, 'path');
  if ~isempty(full.decay)
    full.decay.patterns = filters.patterns;
  end
end
full.instrumentLag = instrument;
full.error = struct('identifier', '', 'message', '');
r = kv.correlate.blank(file);
for name = fieldnames(r)'
  r.(name{1}) = full.(name{1});
end
kv.measure.check_histogram(r);


function too_short(file, range, count, last)
% The correlator replays at least a microsecond a part: a file (or Range)
% shorter than that, as a file whose time resolution puts all its photons
% at one time, is refused here rather than by the part's start.
shortest = 1e-6;
if range(2) - range(1) < shortest
  error('korvane:fileTooShort', ...
    ['korvane_correlate: ''%s'' is too short to correlate: its records span %.3g s (from %.6g s to %.6g s ' ...
     'of the file, which ends at %.6g s), less than the %g s a part needs. Check the file''s time resolution ' ...
     '(a PTU''s MeasDesc_GlobalResolution), or correlate a longer recording or Range.'], file, ...
    range(2) - range(1), range(1), range(2), last, shortest);
end
if (range(2) - range(1)) / count < shortest
  error('korvane:badSegments', ...
    ['korvane_correlate: ''%s'' holds %.3g s, too short for %d segments of at least %g s each; pass ' ...
     'fewer Segments.'], file, range(2) - range(1), count, shortest);
end


function forget_session()
% The replay is this call's alone: stopped and forgotten however it ends.
s = kv.measure.session('get');
if ~isempty(s) && strcmp(s.caller, 'korvane_correlate')
  kv.measure.session('clear');
  if s.running
    korvane('e');
  end
end


function [s, facts] = file_facts(s, base)
% A start that replays nothing to speak of: its notes tell the facts.
device = kv.device.facts();
kv.device.messages('clear');
korvane(device.kinds(strcmp({device.kinds.name}, s.kind)).letter, s.binTime, [base ' duration=1e-6']);
try
  s = kv.device.readout(s);
catch failure
  korvane('e');
  reason = kv.device.messages('refusal');
  if strcmp(failure.identifier, 'korvane:startRefused') && ~isempty(reason)
    error('korvane:startRefused', 'korvane_correlate: the file cannot be correlated: %s.', reason);
  end
  rethrow(failure);
end
korvane('e');
facts = kv.measure.file_notes();
if ~isempty(facts)
  s.fileIdentity = facts.identity;
end
unreadable = kv.device.messages('problem');
if isempty(facts) && ~isempty(unreadable)
  error('korvane:fileFacts', 'korvane_correlate: the correlator''s facts of the file cannot be read: %s.', ...
    unreadable);
end
if isempty(facts)
  error('korvane:fileFacts', ...
    ['korvane_correlate: the correlator told nothing of the file: korvane_correlate replays files on ' ...
     'the virtual correlator; put its Flex02-01DC.dll beside korvane.']);
end


function [s, segments] = correlate_parts(s, base, range, count, file)
% The count consecutive equal parts of range in one start (the session's
% start_parts): each readout waits in the library for the part under way,
% so nothing here waits on the clock.
span = (range(2) - range(1)) / count;
s.settings = base;
s.plan(range(2) - range(1), count, [range(1) + (0:count - 1)' * span, repmat(span, count, 1)]);
s.offset = 0;
segments = [];
started = tic;
photons = 0;
s.start_parts();
for number = 1:count
  s.begin_part(number);
  segment = s.read_part();
  s.running = false;
  s.offset = s.offset + segment.elapsed;
  if isempty(segments)
    segments = segment;
  else
    segments(end + 1) = segment; %#ok<AGROW>
  end
  photons = photons + sum(segment.countRate(~isnan(segment.countRate))) * segment.elapsed;
  if s.progress
    fprintf('korvane_correlate: %s: %3.0f %% of the file, segment %d of %d, %.3g photons/s\n', ...
      file, 100 * (range(1) + number * span) / max(range(2), eps), number, count, photons / max(toc(started), eps));
  end
  if ~isempty(s.replayEnded)
    break;   % the replay ended early, as its warning said: the parts so far are the result
  end
end
korvane('e');


function path = filter_path()
% Beside the virtual correlator's message file, in the user's private
% folder, under a name no other call takes.
folder = fileparts(kv.device.message_file('read'));
if isempty(folder)
  folder = tempdir;
end
[~, name] = fileparts(tempname());
path = fullfile(folder, ['filters-' name '.txt']);


function remove_file(path)
if exist(path, 'file') == 2
  delete(path);
end


function merged = merge_parts(s, segments, count, share)
% count segments, each of adjacent parts (as equal in number as they
% divide): its G is theirs pooled (kv.result.pool, the sums of the parts'
% products over the group's mean rates), its trace theirs in turn, its
% histogram and time their sums, its rates their time-weighted means. Its
% lags reach as far as the parts' do.
fine = numel(segments);
edges = floor((0:count) * fine / count);
L = numel(s.tau);
C = numel(s.columns);
for g = 1:count
  parts = segments(edges(g) + 1:edges(g + 1));
  k = numel(parts);
  m = parts(1);
  stack = reshape([parts.G], L, C, k);
  [rates, times] = kv.measure.segment_rates(parts, s.binTime);
  rates = kv.result.channel_rates(share, rates);   % the components' rates (lifetime filters)
  for c = 1:C
    [a, b] = kv.result.channels(s.columns, c);
    m.G(:, c) = kv.result.pool(reshape(stack(:, c, :), L, k), rates(:, a)', rates(:, b)', times);
  end
  m.elapsed = sum([parts.elapsed]);
  weights = [parts.elapsed];
  own = reshape([parts.countRate], 2, k)';
  if sum(weights) > 0
    m.countRate = (weights * own) / sum(weights);
  end
  traces = [parts.trace];
  m.trace.time = vertcat(traces.time);
  m.trace.rate = vertcat(traces.rate);
  m.histogram = parts(1).histogram;
  for p = 2:k
    m.histogram = m.histogram + parts(p).histogram;
  end
  % The text that replays these parts: a start of them all.
  first = edges(g) + 1;
  m.settings = [kv.measure.seed(s.settings, first) ...
    kv.measure.part_text([s.parts(first, 1), sum(s.parts(first:edges(g + 1), 2))]) sprintf(' parts=%d', k)];
  if g == 1
    merged = m;
  else
    merged(g) = m; %#ok<AGROW>
  end
end


function slowest = slowest_time(r, instrument)
% The lag where G - 1 has fallen to half its value at the first lags above
% the instrument's: about the slowest time the curve shows (tauD for
% diffusion); NaN when the curve shows none.
slowest = NaN;
g = r.G(:, 1) - 1;
use = find(r.tau > instrument & isfinite(g));
if numel(use) < 16
  return;
end
amplitude = median(g(use(1:8)));
if ~(amplitude > 0)
  return;
end
below = find(g(use(9:end)) < amplitude / 2, 1);
if ~isempty(below)
  slowest = r.tau(use(8 + below));
end
