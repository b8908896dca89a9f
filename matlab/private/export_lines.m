function lines = export_lines(file)
%EXPORT_LINES  The lines of a text file (without their line ends).
fid = fopen(file, 'r');
if fid < 0
  error('korvane:importFile', 'korvane_import: there is no file %s (or it cannot be read); check the name and the current folder (pwd).', file);
end
text = fread(fid, Inf, 'char=>char')';
fclose(fid);
% The formats are Latin-1, Windows-1252 or UTF-8 text; only ASCII carries
% their structure and numbers, so other bytes are read as '?'.
text(double(text) > 127) = '?';
lines = regexp(text, '\r?\n', 'split');
