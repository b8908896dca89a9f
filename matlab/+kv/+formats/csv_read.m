function r = csv_read(files)
%CSV_READ  PyCorrFit CSV files, one correlation each, into one result.
%   Curve rows: lag time (s), G-1, and when there are five columns the
%   weights in the fifth (PyCorrFit's own export: fitted curve and
%   residuals in between). Trace rows after "# BEGIN TRACE": time (s),
%   kHz; a cross-correlation's second channel after "# BEGIN SECOND TRACE".
info = struct();
taus = {};
curves = {};
weights = {};
labels = {};
time = zeros(0, 1);
rate = zeros(0, 2);
for f = 1:numel(files)
  doc = kv.formats.text_lines(files{f});
  [first, at] = first_characters(doc);
  comment = first == '#';
  comments = kv.formats.text_of(doc, find(comment));
  info = kv.formats.memo_read(info, comments);
  label = '';
  words = regexp(comments, 'correlation (ch\dxch\d)', 'tokens');
  if ~isempty(words)
    label = words{end}{1};
  end
  cross = ~isempty(regexpi(comments, '^[ \t]*#[ \t]*Type AC/CC[ \t]*:[ \t]*Cross-correlation', 'once', 'lineanchors'));
  % The blocks: curve, first trace, second trace; each marker line starts
  % the block it names, and every other line that is not a comment or
  % blank is a row.
  marker = zeros(1, doc.count);
  long = find(comment & doc.ends - at >= 12);
  for p = long(lower(doc.text(at(long) + 2)) == 'b')
    line = kv.formats.text_line(doc, p);
    if strncmpi(line, '# BEGIN SECOND TRACE', 20)
      marker(p) = 3;
    elseif strncmpi(line, '# BEGIN TRACE', 13)
      marker(p) = 2;
    end
  end
  % Each marker's block runs to the next marker.
  block = ones(1, doc.count, 'uint8');
  starts = [find(marker > 0), doc.count + 1];
  for m = 1:numel(starts) - 1
    block(starts(m):starts(m + 1) - 1) = marker(starts(m));
  end
  clear first at
  rows = doc.tokens > 0 & ~comment;
  blocks = {[], [], []};
  for b = 1:3
    lines = find(rows & block == b);
    if isempty(lines)
      continue;
    end
    width = doc.tokens(lines(1));
    [blocks{b}, bad] = kv.formats.export_rows_of(doc, lines, width);
    if bad > 0
      p = lines(bad);
      if doc.breaks(p) == p || doc.tokens(p) == width
        error('korvane:importFormat', 'korvane_import: %s line %d is neither a comment nor a row of numbers.', ...
          files{f}, doc.numbers(p));
      end
      error('korvane:importFormat', 'korvane_import: %s line %d holds %d numbers where the rows before it hold %d.', ...
        files{f}, doc.numbers(p), doc.tokens(p), width);
    end
  end
  curve = blocks{1};
  if isempty(curve) || size(curve, 2) < 2
    error('korvane:importFormat', 'korvane_import: %s holds no rows of lag time and correlation.', files{f});
  end
  if ~all(isfinite(curve(:, 1)))
    error('korvane:importFormat', 'korvane_import: %s holds a lag time that is not a number.', files{f});
  end
  if ~isempty(blocks{3})
    cross = true;
  end
  if isempty(label)
    label = 'ch1xch1';
    if cross
      label = 'ch1xch2';
    end
  end
  [a, b] = kv.result.channels({label}, 1);
  taus{end + 1} = curve(:, 1); %#ok<AGROW>
  curves{end + 1} = curve(:, 2) + 1; %#ok<AGROW>
  if size(curve, 2) >= 5
    weights{end + 1} = curve(:, 5); %#ok<AGROW>
  else
    weights{end + 1} = NaN(size(curve, 1), 1); %#ok<AGROW>
  end
  labels{end + 1} = label; %#ok<AGROW>
  for t = 2:3
    trace = blocks{t};
    if isempty(trace)
      continue;
    end
    channel = a;
    if t == 3
      channel = b;
    end
    if isempty(time)
      time = trace(:, 1);
      rate = NaN(numel(time), 2);
    end
    if numel(time) == size(trace, 1)
      rate(:, channel) = trace(:, 2) * 1000;
    end
  end
end
% The columns on one lag axis: the union of the files' lags (a single
% file's own when they rise, as they do).
if numel(taus) == 1 && all(diff(taus{1}) > 0)
  tau = taus{1};
else
  tau = unique(cat(1, taus{:}));
end
info.tau = tau;
info.G = NaN(numel(tau), numel(labels));
info.Gsem = NaN(numel(tau), numel(labels));
for c = 1:numel(labels)
  if isequal(taus{c}, tau)
    where = 1:numel(tau);
  else
    [~, where] = ismember(taus{c}, tau);
  end
  info.G(where, c) = curves{c};
  info.Gsem(where, c) = weights{c};
end
info.columns = labels;
info.time = time;
info.rate = rate;
r = kv.formats.assemble(info);


function [first, at] = first_characters(doc)
% The first character of each line that is not a blank (a blank for a line
% of none) and where it is, found a column at a time: few lines begin with
% more than a few blanks.
first = repmat(' ', 1, doc.count);
at = doc.starts;
searching = at <= doc.ends;
while any(searching)
  first(searching) = doc.text(at(searching));
  searching = searching & (first == ' ' | first == char(9) | first == char(13));
  at(searching) = at(searching) + 1;
  searching = searching & at <= doc.ends;
end
