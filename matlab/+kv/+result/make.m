function r = make(parts)
%MAKE  The result struct of this layer, the one every producer returns
%   (korvane_measure, korvane_read, korvane_stop, korvane_correlate,
%   korvane_average, korvane_import). parts holds any of the fields below;
%   what it leaves out takes the value given as "none". With L lags, C
%   correlation columns, n trace windows and S segments, r holds, in this
%   order:
%     tau            L x 1, s: the lag time of each row of G
%     G              L x C: the correlation of each column, tending to 1
%     Gsem           L x C: its standard error (NaN where unknown; none: NaN)
%     columns        1 x C cell: the label 'chAxchB' of each column, channel
%                    A direct, channel B delayed, as kv.result.column_labels
%                    gives them for the mode and kind
%     trace          .time n x 1 (s since the start, the end of each trace
%                    window) and .rate n x 2 (counts/s of channels 1 and 2)
%     histogram      .counts 2048 x 2: the photon counting histogram of each
%                    channel (none: NaN), .binTime s, its bin time
%     countRate      1 x 2, counts/s: the mean count rate of each channel
%                    (none: NaN)
%     elapsed        s: the measurement time of all segments (none: 0)
%     mode, kind     text: 'single', 'dual' or 'quad'; 'auto' or 'cross'
%     binTime        s: the correlator's bin time (none: NaN)
%     settings       text: the virtual correlator's settings ('' for none)
%     started        text: when it was started, 'yyyy-mm-dd HH:MM:SS' ('')
%     module         text: the module that measured it ('')
%     segments       1 x S struct, each run: .G (L x C), .countRate (1 x 2,
%                    counts/s), .elapsed (s), .trace (as trace), .histogram
%                    (2048 x 2, none: NaN), .settings (text, none: '')
%     valid          1 x S logical: the segments G is made of (none: all)
%     partial        logical: the measurement ended before its last segment
%                    (none: false)
%     behindRealTime s: how far the device fell behind real time (none: 0)
%   Fields of parts that are not in this list follow them unchanged:
%   korvane_correlate's file, fileDuration, range, detectors, format,
%   records, shortestGap, syncPeriod, instrumentLag and error (see its
%   help), korvane_average's sources, sourceOf and instrumentLag.
%   kv.result.check refuses what does not fit.
device = kv.device.facts();
L = 0;
C = 0;
if isfield(parts, 'tau')
  L = numel(parts.tau);
end
if isfield(parts, 'G')
  C = size(parts.G, 2);
elseif isfield(parts, 'columns')
  C = numel(parts.columns);
end
none = struct('tau', zeros(0, 1), 'G', NaN(L, C), 'Gsem', NaN(L, C), 'columns', {cell(1, 0)}, ...
  'trace', struct('time', zeros(0, 1), 'rate', zeros(0, 2)), ...
  'histogram', struct('counts', NaN(device.histogramBins, 2), 'binTime', NaN), ...
  'countRate', NaN(1, 2), 'elapsed', 0, 'mode', '', 'kind', '', 'binTime', NaN, 'settings', '', ...
  'started', '', 'module', '', 'segments', [], 'valid', [], 'partial', false, 'behindRealTime', 0);
names = fieldnames(none);
r = struct();
for k = 1:numel(names)
  if isfield(parts, names{k})
    r.(names{k}) = parts.(names{k});
  else
    r.(names{k}) = none.(names{k});
  end
end
r.tau = r.tau(:);
r.segments = segments_of(r.segments, device.histogramBins);
if isempty(r.valid)
  r.valid = true(1, numel(r.segments));
end
r.valid = logical(r.valid(:)');
r.partial = logical(r.partial);
given = fieldnames(parts);
extra = given(~ismember(given, names));
for k = 1:numel(extra)
  r.(extra{k}) = parts.(extra{k});
end


function segments = segments_of(given, bins)
% Every segment with every field; a segment without a histogram or
% settings has none.
segments = struct('G', {}, 'countRate', {}, 'elapsed', {}, 'trace', {}, 'histogram', {}, 'settings', {});
for k = 1:numel(given)
  one = given(k);
  segments(k).G = one.G;
  segments(k).countRate = one.countRate;
  segments(k).elapsed = one.elapsed;
  segments(k).trace = one.trace;
  segments(k).histogram = NaN(bins, 2);
  if isfield(one, 'histogram')
    segments(k).histogram = one.histogram;
  end
  segments(k).settings = '';
  if isfield(one, 'settings')
    segments(k).settings = one.settings;
  end
end
