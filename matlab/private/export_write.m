function export_write(file, text)
%EXPORT_WRITE  Writes text to file, or says why it cannot.
fid = fopen(file, 'w');
if fid < 0
  error('korvane:exportFile', 'korvane_export: cannot write %s; choose a folder you may write to.', file);
end
fwrite(fid, text, 'char');
fclose(fid);
