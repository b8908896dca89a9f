function [values, next] = export_numbers(lines, first)
%EXPORT_NUMBERS  The rows of numbers from line first on, up to the first line
%   that is not a row of numbers (separated by tabs, commas or blanks).
%   next is the index of that line. Rows of differing length end the block.
values = [];
next = first;
width = [];
rows = cell(0, 1);
while next <= numel(lines)
  line = strtrim(lines{next});
  if isempty(line) || ~isempty(regexp(line, '[^-+0-9.eEnaNNaAiIfF\s,]', 'once'))
    break;
  end
  row = sscanf(strrep(line, ',', ' '), '%f')';
  if isempty(row) || (~isempty(width) && numel(row) ~= width)
    break;
  end
  width = numel(row);
  rows{end + 1} = row; %#ok<AGROW>
  next = next + 1;
end
if ~isempty(rows)
  values = cat(1, rows{:});
end
