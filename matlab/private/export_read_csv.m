function r = export_read_csv(files)
%EXPORT_READ_CSV  PyCorrFit CSV files, one correlation each, into one result.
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
  lines = export_lines(files{f});
  comments = lines(strncmp(strtrim(lines), '#', 1));
  info = export_read_memo(info, comments);
  label = '';
  cross = false;
  for p = 1:numel(comments)
    words = regexp(comments{p}, 'correlation (ch\dxch\d)', 'tokens', 'once');
    if ~isempty(words)
      label = words{1};
    end
    if ~isempty(regexpi(comments{p}, '^#\s*Type AC/CC\s*:\s*Cross-correlation', 'once'))
      cross = true;
    end
  end
  % The blocks: curve, first trace, second trace.
  blocks = {[], [], []};
  block = 1;
  p = 1;
  while p <= numel(lines)
    line = strtrim(lines{p});
    if strncmpi(line, '# BEGIN SECOND TRACE', 20)
      block = 3;
    elseif strncmpi(line, '# BEGIN TRACE', 13)
      block = 2;
    elseif ~isempty(line) && line(1) ~= '#'
      [values, p] = export_numbers(lines, p);
      if isempty(values)
        error('korvane:importFormat', 'korvane_import: %s line %d is neither a comment nor a row of numbers.', files{f}, p);
      end
      if ~isempty(blocks{block}) && size(values, 2) ~= size(blocks{block}, 2)
        error('korvane:importFormat', 'korvane_import: %s line %d holds %d numbers where the rows before it hold %d.', ...
          files{f}, p, size(values, 2), size(blocks{block}, 2));
      end
      blocks{block} = [blocks{block}; values];
      continue;
    end
    p = p + 1;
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
  [a, b] = export_channels(label);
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
% The columns on one lag axis: the union of the files' lags.
tau = unique(cat(1, taus{:}));
info.tau = tau;
info.G = NaN(numel(tau), numel(labels));
info.Gsem = NaN(numel(tau), numel(labels));
for c = 1:numel(labels)
  [~, where] = ismember(taus{c}, tau);
  info.G(where, c) = curves{c};
  info.Gsem(where, c) = weights{c};
end
info.columns = labels;
info.time = time;
info.rate = rate;
r = export_assemble(info);
