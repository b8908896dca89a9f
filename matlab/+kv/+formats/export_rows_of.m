function [values, bad] = export_rows_of(doc, lines, width)
%EXPORT_ROWS_OF  The lines of a text of kv.formats.text_lines (their indices, in
%   order) read as rows of width numbers each, separated by blanks, tabs or
%   commas. bad is the place in lines of the first that is not such a row
%   (0 when all are); values holds the rows before it. The lines are read
%   in chunks, each with one sscanf, so a million rows take a few seconds
%   and little memory beyond their numbers.
bad = 0;
lines = lines(:)';
ok = doc.tokens(lines) == width & doc.breaks(lines) ~= lines;
if ~all(ok)
  bad = find(~ok, 1);
  lines = lines(1:bad - 1);
end
chunk = 20000;
parts = cell(1, ceil(numel(lines) / chunk));
for c = 1:numel(parts)
  these = lines((c - 1) * chunk + 1:min(c * chunk, numel(lines)));
  [numbers, complete] = scan(doc, these);
  if complete && numel(numbers) == width * numel(these)
    parts{c} = reshape(numbers, width, [])';
    continue;
  end
  % A field that is not one number: find its line.
  rows = zeros(numel(these), width);
  for k = 1:numel(these)
    [numbers, complete] = scan(doc, these(k));
    if ~complete || numel(numbers) ~= width
      bad = (c - 1) * chunk + k;
      parts{c} = rows(1:k - 1, :);
      parts = parts(1:c);
      break;
    end
    rows(k, :) = numbers';
  end
  if bad > 0
    break;
  end
  parts{c} = rows;
end
values = cat(1, zeros(0, width), parts{:});


function [numbers, complete] = scan(doc, lines)
% The numbers of the lines and whether every field was read as numbers.
text = kv.formats.text_of(doc, lines);
text(text == ',') = ' ';
[numbers, ~, message] = sscanf(text, '%f');
complete = isempty(message);
