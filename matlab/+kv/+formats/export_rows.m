function text = export_rows(format, values)
%EXPORT_ROWS  One line per row of values, each printed with format.
if isempty(values)
  text = '';
  return;
end
text = sprintf(format, values');
