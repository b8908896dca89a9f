function doc = text_lines(file)
%TEXT_LINES  A text file as one text of lines, for the readers:
%   doc.text    the file's text, every line (the last too) ended by a
%               newline
%   doc.starts  where each line starts in doc.text, doc.ends where it ends
%               (before its newline; starts - 1 for an empty line);
%               doc.count the line count
%   doc.tokens  the number of fields of each line (separated by blanks or
%               commas)
%   doc.breaks  for each line, the first line from it on that cannot be a
%               row of numbers (a character no number holds, or no field);
%               count + 1 when there is none
%   One text and a few numbers a line keep a file of a million rows to a
%   few times its size; see kv.formats.text_line and kv.formats.export_rows_of.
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
ends = find(text == char(10));
doc.starts = [1, ends(1:end - 1) + 1];
doc.ends = ends - 1;
doc.count = numel(ends);
% Fields and characters no number holds, counted a line at a time over
% pieces of the text, from running sums over each piece: a mask or sum of
% the whole text at once would take up to eight bytes a character.
separator = false(1, 128);
separator([9 10 11 12 13 32 44] + 1) = true;
numeric = separator;
numeric(double('-+0123456789.eEnaNAiIfF') + 1) = true;
doc.tokens = zeros(1, doc.count);
foreign = zeros(1, doc.count);
piece = 16384;
for first = 1:piece:doc.count
  last = min(first + piece - 1, doc.count);
  from = doc.starts(first);
  codes = uint8(text(from:doc.ends(last) + 1)) + 1;
  apart = separator(codes);
  % Each line's sums run from the newline before it to its own newline.
  before = [0, doc.ends(first:last - 1) + 1] - from + 1;
  after = doc.ends(first:last) + 1 - from + 1;
  doc.tokens(first:last) = per_line(~apart & [true, apart(1:end - 1)], before, after);
  foreign(first:last) = per_line(~numeric(codes), before, after);
end
broken = find(doc.tokens == 0 | foreign > 0);
marks = doc.count + ones(1, doc.count);
marks(broken) = broken;
doc.breaks = fliplr(cummin(fliplr(marks)));
doc.text = text;


function counts = per_line(mask, before, after)
% How many of the mask's set places each line holds: the line runs from
% one past before (0 for the piece's first line) to after.
sums = cumsum(mask);
counts = sums(after);
inner = before > 0;
counts(inner) = counts(inner) - sums(before(inner));
