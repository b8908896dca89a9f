function r = alv_read(doc)
%ALV_READ  An ALV .asc file: header lines "Key :<tab>value", a
%   "Correlation" block (lag time in ms, G-1 per column) and a "Count Rate"
%   block (time in s, kHz per channel).
info = struct();
if isempty(regexp(kv.formats.text_line(doc, 1), '^ALV-', 'once'))
  error('korvane:importFormat', 'korvane_import: this is not an ALV file: its first line does not begin with ALV-.');
end
multi = ~isempty(strfind(kv.formats.text_line(doc, 1), 'ALV-7004'));
% The header's keys and the blocks' markers are found in the lines after the
% first that cannot be rows, taken together, a search for each: a file of
% many lines costs a few passes over its text, not a search a line.
candidates = find(doc.breaks == 1:doc.count);
candidates = candidates(candidates > 1);
header = kv.formats.text_of(doc, candidates);
offsets = cumsum([1, doc.ends(candidates(1:end - 1)) - doc.starts(candidates(1:end - 1)) + 2]);
mode = header_value(header, 'Mode', '');
elapsed = header_value(header, 'Duration \[s\]', []);
if ~isempty(elapsed)
  info.elapsed = str2double(elapsed);
end
date = header_value(header, 'Date', []);
if ~isempty(date)
  info.date = date;
end
clock = header_value(header, 'Time', []);
if ~isempty(clock)
  info.clock = clock;
end
rates = [str2double(header_value(header, 'MeanCR0 \[kHz\]', NaN)), ...
  str2double(header_value(header, 'MeanCR1 \[kHz\]', NaN))] * 1000;
[~, memo] = header_value(header, 'SampMemo[^:"\n]*?', '');
curve = [];
trace = [];
% Each block's rows follow its marker line up to the first line that is not
% a row; the last block of a name counts.
[starts, names] = regexp(header, '^[ \t]*("Correlation|" *c *o *u *n *t *r *a *t *e *"[ \t\r]*$)', 'start', ...
  'tokens', 'lineanchors', 'ignorecase');
[~, at] = ismember(starts, offsets);
names = names(at > 0);
lines = candidates(at(at > 0));
for k = 1:numel(lines)
  if strncmpi(names{k}{1}, '"Correlation', 12)
    curve = kv.formats.numbers(doc, lines(k) + 1);
  else
    trace = kv.formats.numbers(doc, lines(k) + 1);
  end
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


function [value, values] = header_value(header, key, missing)
% The value of the last header line of the key (a pattern, in any case) as
% in "Key :<tab>value", its quotes taken off, or missing when there is none;
% values: every such line's value, in order.
words = regexp(header, ['^[ \t]*' key '[ \t]*:[ \t]*([^\n]*)$'], 'tokens', 'lineanchors', 'ignorecase');
values = cell(1, numel(words));
for k = 1:numel(words)
  values{k} = regexprep(strtrim(words{k}{1}), '^"(.*)"$', '$1');
end
value = missing;
if ~isempty(values)
  value = values{end};
end
