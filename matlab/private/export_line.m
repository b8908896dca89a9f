function line = export_line(doc, p)
%EXPORT_LINE  Line p of a text of export_lines, without blanks (or a
%   carriage return) at either end.
line = strtrim(doc.text(doc.starts(p):doc.ends(p)));
