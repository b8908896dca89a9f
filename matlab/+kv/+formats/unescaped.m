function text = unescaped(text)
%UNESCAPED  The text that kv.formats.escaped made safe for a header line.
[starts, codes] = regexp(text, '\\x([0-9A-Fa-f]{2})', 'start', 'tokens');
if isempty(starts)
  return;
end
pieces = cell(1, 2 * numel(starts) + 1);
from = 1;
for k = 1:numel(starts)
  pieces{2 * k - 1} = text(from:starts(k) - 1);
  pieces{2 * k} = char(hex2dec(codes{k}{1}));
  from = starts(k) + 4;
end
pieces{end} = text(from:end);
text = [pieces{:}];
