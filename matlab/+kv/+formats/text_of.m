function text = text_of(doc, lines)
%TEXT_OF  The lines of a text of kv.formats.text_lines (their indices, in
%   order) one after the other, each with its newline.
if isempty(lines)
  text = '';
  return;
end
if all(doc.starts(lines(2:end)) == doc.ends(lines(1:end - 1)) + 2)
  % Lines one after the other in the text (no blank line between).
  text = doc.text(doc.starts(lines(1)):doc.ends(lines(end)) + 1);
  return;
end
% A few thousand lines at a time, so that the positions (eight bytes each)
% stay small beside the text.
chunk = 4096;
parts = cell(1, ceil(numel(lines) / chunk));
for c = 1:numel(parts)
  these = lines((c - 1) * chunk + 1:min(c * chunk, numel(lines)));
  starts = doc.starts(these);
  ends = doc.ends(these);
  % Positions that step by one within a line and jump to the next line's
  % start after its newline.
  lengths = ends - starts + 2;
  steps = ones(1, sum(lengths));
  steps(1) = starts(1);
  steps(cumsum(lengths(1:end - 1)) + 1) = starts(2:end) - ends(1:end - 1) - 1;
  parts{c} = doc.text(cumsum(steps));
end
text = [parts{:}];
