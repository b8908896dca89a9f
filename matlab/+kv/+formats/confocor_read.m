function r = confocor_read(doc)
%CONFOCOR_READ  A Zeiss ConfoCor3 .fcs file. Each "FcsDataSet" holds
%   a Channel ("Auto-correlation detector X" or "Cross-correlation detector
%   X versus detector Y"), a CountRateArray (s, Hz) and a CorrelationArray
%   (s, G tending to 1). Detectors are numbered in the order their
%   auto-correlations appear (ch1, ch2); data sets of the same correlation
%   are repetitions, which become segments.
if isempty(strfind(kv.formats.text_line(doc, 1), 'ConfoCor'))
  error('korvane:importFormat', 'korvane_import: this is not a ConfoCor .fcs file: its first line does not name ConfoCor.');
end
info = struct();
detectors = {};
labels = {};
curves = {};
traces = {};
tau = [];
label = '';
channels = [];
p = 1;
while p <= doc.count
  line = kv.formats.text_line(doc, p);
  key = regexp(line, '^(\w+)\s*=\s*(.*)$', 'tokens', 'once');
  p = p + 1;
  if isempty(key)
    continue;
  end
  switch key{1}
    case 'Comment'
      info = kv.formats.memo_read(info, {key{2}});
    case 'AcquisitionTime'
      if ~isfield(info, 'started')
        info.started = key{2};
      end
    case 'Channel'
      [label, detectors, channels] = channel_label(key{2}, detectors);
    case 'CountRateArray'
      n = array_length(key{2}, doc, p);
      rows = array_rows(doc, p, n);
      p = p + n;
      if n > 0 && ~isempty(label)
        if channels(1) == channels(2)
          traces{end + 1} = {channels(1), rows}; %#ok<AGROW>
        end
      end
    case 'CorrelationArray'
      n = array_length(key{2}, doc, p);
      rows = array_rows(doc, p, n);
      p = p + n;
      if n > 0 && ~isempty(label)
        if isempty(tau)
          tau = rows(:, 1);
        elseif ~isequal(size(tau), size(rows(:, 1))) || max(abs(tau - rows(:, 1))) > 1e-9 * max(tau)
          error('korvane:importFormat', 'korvane_import: the correlations of this file have different lag times; it cannot be one result.');
        end
        labels{end + 1} = label; %#ok<AGROW>
        curves{end + 1} = rows(:, 2); %#ok<AGROW>
      end
  end
end
if isempty(labels)
  error('korvane:importFormat', 'korvane_import: the .fcs file holds no correlation data.');
end
columns = unique(labels);
order = {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'};
if isfield(info, 'kind') && strcmp(info.kind, 'cross')
  order = {'ch1xch2', 'ch2xch1', 'ch1xch1', 'ch2xch2'};
end
columns = order(ismember(order, columns));
repetitions = sum(strcmp(labels, columns{1}));
for c = 1:numel(columns)
  if sum(strcmp(labels, columns{c})) ~= repetitions
    repetitions = 1;
  end
end
info.tau = tau;
info.columns = columns;
info.segmentG = NaN(numel(tau), numel(columns), repetitions);
for c = 1:numel(columns)
  sets = find(strcmp(labels, columns{c}));
  for k = 1:repetitions
    info.segmentG(:, c, k) = curves{sets(k)};
  end
end
info.G = mean(info.segmentG, 3);
% The trace: each detector's repetitions one after the other.
time = {[], []};
rate = {[], []};
for t = 1:numel(traces)
  a = traces{t}{1};
  rows = traces{t}{2};
  offset = 0;
  if ~isempty(time{a})
    offset = time{a}(end);
  end
  time{a} = [time{a}; rows(:, 1) + offset];
  rate{a} = [rate{a}; rows(:, 2)];
end
n = max(numel(time{1}), numel(time{2}));
info.time = zeros(0, 1);
info.rate = NaN(n, 2);
for a = 1:2
  if numel(time{a}) == n && n > 0
    info.time = time{a};
    info.rate(:, a) = rate{a};
  end
end
r = kv.formats.assemble(info);


function [label, detectors, channels] = channel_label(text, detectors)
% The label of a Channel value and its channels [direct delayed], numbering
% detectors as they first appear.
label = '';
channels = [];
auto = regexp(text, '^Auto-correlation detector (.+)$', 'tokens', 'once');
cross = regexp(text, '^Cross-correlation detector (.+) versus detector (.+)$', 'tokens', 'once');
if ~isempty(auto)
  [a, detectors] = detector_number(strtrim(auto{1}), detectors);
  channels = [a a];
elseif ~isempty(cross)
  [a, detectors] = detector_number(strtrim(cross{1}), detectors);
  [b, detectors] = detector_number(strtrim(cross{2}), detectors);
  channels = [a b];
end
if ~isempty(channels)
  label = sprintf('ch%dxch%d', channels);
end
if any(channels > 2)
  error('korvane:importFormat', 'korvane_import: the .fcs file names more than two detectors; the result struct holds two channels.');
end


function [number, detectors] = detector_number(name, detectors)
number = find(strcmp(detectors, name));
if isempty(number)
  detectors{end + 1} = name;
  number = numel(detectors);
end


function n = array_length(text, doc, first)
% The row count of an array whose rows start at line first: a whole number
% (then the column count) that the lines left can hold.
words = regexp(strtrim(text), '^(\d+)(\s+\d+)?$', 'tokens', 'once');
n = [];
if ~isempty(words)
  n = str2double(words{1});
end
if isempty(n) || n > doc.count - first + 1
  error('korvane:importFormat', 'korvane_import: line %d of the .fcs file gives an array of ''%s'' rows, which the file does not hold.', ...
    doc.numbers(first - 1), strtrim(text));
end


function rows = array_rows(doc, first, n)
% n rows of two numbers (time or lag, and the value).
[rows, bad] = kv.formats.export_rows_of(doc, first:first + n - 1, 2);
if bad > 0
  error('korvane:importFormat', 'korvane_import: line %d of the .fcs file is not a row of two numbers.', ...
    doc.numbers(first + bad - 1));
end
