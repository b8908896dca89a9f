function r = alv_read(doc)
%ALV_READ  An ALV .asc file: header lines "Key :<tab>value", a
%   "Correlation" block (lag time in ms, G-1 per column) and a "Count Rate"
%   block (time in s, kHz per channel).
info = struct();
if isempty(regexp(kv.formats.text_line(doc, 1), '^ALV-', 'once'))
  error('korvane:importFormat', 'korvane_import: this is not an ALV file: its first line does not begin with ALV-.');
end
multi = ~isempty(strfind(kv.formats.text_line(doc, 1), 'ALV-7004'));
mode = '';
curve = [];
trace = [];
memo = {};
rates = NaN(1, 2);
p = 2;
while p <= doc.count
  line = kv.formats.text_line(doc, p);
  key = regexp(line, '^([^:"]+?)\s*:\s*(.*)$', 'tokens', 'once');
  if strncmpi(line, '"Correlation', 12)
    [curve, p] = kv.formats.numbers(doc, p + 1);
    continue;
  elseif strcmpi(strrep(line, ' ', ''), '"countrate"')
    [trace, p] = kv.formats.numbers(doc, p + 1);
    continue;
  elseif ~isempty(key)
    value = regexprep(strtrim(key{2}), '^"(.*)"$', '$1');
    switch lower(key{1})
      case 'mode'
        mode = value;
      case 'duration [s]'
        info.elapsed = str2double(value);
      case 'date'
        info.date = value;
      case 'time'
        info.clock = value;
      case 'meancr0 [khz]'
        rates(1) = str2double(value) * 1000;
      case 'meancr1 [khz]'
        rates(2) = str2double(value) * 1000;
    end
    if strncmpi(key{1}, 'SampMemo', 8)
      memo{end + 1} = value; %#ok<AGROW>
    end
  end
  p = p + 1;
end
if isempty(curve) || size(curve, 2) < 2
  error('korvane:importFormat', 'korvane_import: the ALV file holds no "Correlation" block of numbers.');
end
cross = ~isempty(regexpi(mode, 'cross', 'once'));
if multi
  order = {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'};
  measured = find(any(curve(:, 2:end) ~= 0, 1));
  columns = order(measured);
  G = curve(:, 1 + measured);
elseif size(curve, 2) == 2
  channel = sscanf(regexprep(upper(mode), '.*CH(\d).*', '$1'), '%d');
  if isempty(channel) || cross
    channel = 0;
  end
  if cross
    columns = {'ch1xch2'};
  else
    columns = {sprintf('ch%dxch%d', channel + 1, channel + 1)};
  end
  G = curve(:, 2);
elseif size(curve, 2) == 3 && cross
  columns = {'ch1xch2', 'ch2xch1'};
  G = curve(:, 2:3);
elseif size(curve, 2) == 3
  columns = {'ch1xch1', 'ch2xch2'};
  G = curve(:, 2:3);
else
  error('korvane:importFormat', ...
    'korvane_import: an ALV file of %d correlation columns in mode "%s" is not one it knows; export it from the ALV software as single curves.', ...
    size(curve, 2) - 1, mode);
end
info.tau = curve(:, 1) / 1000;
info.G = G + 1;
info.columns = columns;
% A channel without data has a mean count rate of 0 in these files.
rates(rates == 0) = NaN;
if any(~isnan(rates))
  info.countRate = rates;
end
if ~isempty(trace)
  info.time = trace(:, 1);
  info.rate = NaN(size(trace, 1), 2);
  channels = min(2, size(trace, 2) - 1);
  info.rate(:, 1:channels) = trace(:, 2:1 + channels) * 1000;
  if channels == 1 && ~cross && strcmp(columns{1}, 'ch2xch2')
    info.rate = info.rate(:, [2 1]);
  end
end
if isfield(info, 'date') && isfield(info, 'clock')
  info.started = strtrim([info.date ' ' info.clock]);
end
info = kv.formats.memo_read(info, memo);
r = kv.formats.assemble(info);
