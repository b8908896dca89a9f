function line = text_line(doc, p)
%TEXT_LINE  Line p of a text of kv.formats.text_lines, without blanks (or a
%   carriage return) at either end; '' past the last line.
if p > doc.count
  line = '';
  return;
end
line = strtrim(doc.text(doc.starts(p):doc.ends(p)));
