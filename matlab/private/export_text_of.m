function text = export_text_of(doc, lines)
%EXPORT_TEXT_OF  The lines of a text of export_lines (their indices, in
%   order) one after the other, each with its newline.
if isempty(lines)
  text = '';
  return;
end
starts = doc.starts(lines);
ends = doc.ends(lines);
if all(diff(lines) == 1)
  text = doc.text(starts(1):ends(end) + 1);
  return;
end
% Positions that step by one within a line and jump to the next line's
% start after its newline.
lengths = ends - starts + 2;
steps = ones(1, sum(lengths));
steps(1) = starts(1);
steps(cumsum(lengths(1:end - 1)) + 1) = starts(2:end) - ends(1:end - 1) - 1;
text = doc.text(cumsum(steps));
