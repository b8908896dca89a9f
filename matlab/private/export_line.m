function line = export_line(doc, p)
%EXPORT_LINE  Line p of a text of export_lines, without blanks at either
%   end.
line = deblank(doc.text(doc.starts(p):doc.ends(p)));
