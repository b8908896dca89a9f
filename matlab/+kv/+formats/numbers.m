function [values, next] = numbers(doc, first)
%NUMBERS  The rows of numbers of a text of kv.formats.text_lines from line
%   first on, up to the first line that is not a row of numbers (separated
%   by tabs, commas or blanks) or not as long as the first. next is the
%   index of that line.
values = [];
next = first;
if first > doc.count || doc.breaks(first) == first
  return;
end
last = doc.breaks(first) - 1;
width = doc.tokens(first);
other = find(doc.tokens(first:last) ~= width, 1);
if ~isempty(other)
  last = first + other - 2;
end
[values, bad] = kv.formats.export_rows_of(doc, first:last, width);
next = last + 1;
if bad > 0
  next = first + bad - 1;
end
if isempty(values)
  values = [];
end
