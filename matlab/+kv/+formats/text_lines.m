function doc = text_lines(file)
%TEXT_LINES  A text file as one text of lines, for the readers; lines that
%   hold nothing but blanks are left out of the line table:
%   doc.text    the file's text, every line (the last too) ended by a
%               newline
%   doc.starts  where each line that holds a character other than a blank
%               starts in doc.text, doc.ends where it ends (before its
%               newline); doc.count the count of those lines
%   doc.numbers each one's line number in the file (for messages)
%   doc.tokens  the number of fields of each line (separated by blanks or
%               commas)
%   doc.breaks  for each line, the first line from it on that cannot be a
%               row of numbers (a character no number holds), or that has
%               a blank line before it, where a block of rows ends; count + 1
%               when there is none
%   One text and a few numbers a line keep a file of a million rows to a
%   few times its size, and a file of blank lines to about twice its size:
%   the lines are found a quarter megabyte of text at a time. See
%   kv.formats.text_line and kv.formats.export_rows_of.
fid = fopen(file, 'r');
if fid < 0
  error('korvane:importFile', 'korvane_import: there is no file %s (or it cannot be read); check the name and the current folder (pwd).', file);
end
bytes = fread(fid, Inf, 'uint8=>uint8')';
fclose(fid);
% The formats are Latin-1, Windows-1252 or UTF-8 text; only ASCII carries
% their structure and numbers, so other bytes are read as '?'.
bytes(bytes > 127) = 63;
text = char(bytes);
clear bytes
% Blanks and carriage returns are left in the text: a copy of a whole file
% to take them off costs more than kv.formats.text_line, the fields and the rows,
% which pass over them.
if isempty(text) || text(end) ~= char(10)
  text(end + 1) = char(10);
end
separator = false(1, 128);
separator([9 10 11 12 13 32 44] + 1) = true;
numeric = separator;
numeric(double('-+0123456789.eEnaNAiIfF') + 1) = true;
piece = 262144;
parts = cell(5, ceil(numel(text) / piece));
from = 1;
lines = 0;
p = 0;
while from <= numel(text)
  to = min(from + piece - 1, numel(text));
  % The piece ends with a line (the text's last character is a newline).
  while text(to) ~= char(10)
    window = text(to + 1:min(to + 4096, numel(text)));
    next = find(window == char(10), 1);
    if isempty(next)
      to = to + numel(window);
    else
      to = to + next;
    end
  end
  codes = uint8(text(from:to)) + 1;
  newlines = find(codes == 11);
  apart = separator(codes);
  % Each line's sums run from the newline before it to its own newline.
  fields = per_line(~apart & [true, apart(1:end - 1)], newlines);
  foreign = per_line(~numeric(codes), newlines);
  clear codes apart
  kept = fields > 0;
  starts = from + [0, newlines(1:end - 1)];
  p = p + 1;
  parts(:, p) = {starts(kept); from + newlines(kept) - 2; fields(kept); foreign(kept); lines + find(kept)};
  lines = lines + numel(newlines);
  from = to + 1;
end
parts = parts(:, 1:p);
doc.starts = [zeros(1, 0), parts{1, :}];
doc.ends = [zeros(1, 0), parts{2, :}];
doc.tokens = [zeros(1, 0), parts{3, :}];
foreign = [zeros(1, 0), parts{4, :}];
doc.numbers = [zeros(1, 0), parts{5, :}];
clear parts
doc.count = numel(doc.starts);
% A block of rows ends at a line that cannot be a row, or at one after a
% blank line.
marks = doc.count + ones(1, doc.count);
broken = find(foreign > 0);
clear foreign
marks(broken) = broken;
clear broken
doc.breaks = fliplr(cummin(fliplr(marks)));
marks(:) = doc.count + 1;
after = find([false, diff(doc.numbers) > 1]);
marks(after) = after;
clear after
marks = fliplr(cummin(fliplr(marks)));
doc.breaks = min(doc.breaks, [marks(2:end), doc.count + 1]);
doc.text = text;


function counts = per_line(mask, newlines)
% How many of the mask's set places each line holds, the lines ending at
% newlines.
sums = cumsum(mask);
counts = sums(newlines);
counts(2:end) = counts(2:end) - sums(newlines(1:end - 1));
