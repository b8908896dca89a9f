function files = korvane_export(r, file, fits)
%KORVANE_EXPORT  Save a result struct in a file that FCS programs open.
%
%   korvane_export(r, file)
%   korvane_export(r, file, fits)
%   korvane_export(fits, file)
%   files = korvane_export(...)
%
%   Writes the result struct r of korvane_measure, korvane_read or
%   korvane_stop to file, in the format its extension names (in any case),
%   and returns the names of the files written (a cell array):
%
%     .csv  PyCorrFit's CSV: lag time (s), G-1, and with segments the
%           weights Gsem (as the fifth column PyCorrFit reads, after empty
%           fitted and residual columns; never 0: where every segment gave
%           the same G, the mean Gsem^2 of the neighbouring lags, as
%           korvane_fit weights it, or the column's largest Gsem); then the trace (s, kHz) after
%           "# BEGIN TRACE", and for a cross-correlation the second
%           channel's after "# BEGIN SECOND TRACE". The format holds one
%           curve: with several columns, one file per column,
%           NAME_ch1xch1.csv, NAME_ch2xch2.csv, ... beside file.
%     .asc  ALV: lag time (ms) and G-1 in a "Correlation" block, the trace
%           (s, kHz) in a "Count Rate" block. Single mode as an
%           ALV-5000/E-WIN file ("SINGLE AUTO CH0" or "SINGLE CROSS CH0"),
%           dual and quad as an ALV-7004/USB file of four columns
%           (ch1xch1, ch2xch2, ch1xch2, ch2xch1; a correlation the mode did
%           not measure is zero, which is how those files mark it).
%     .fcs  Zeiss ConfoCor3: one data set per correlation, lag time (s) and
%           G (tending to 1), count rates (s, Hz) with the
%           auto-correlations; cross-correlations follow the
%           auto-correlations of their detectors, and a detector whose
%           auto-correlation was not measured has an empty data set.
%     .mat  the struct r itself (variable r) and beside it the struct g
%           that MATLAB FCS programs read: g.act lag times (s), g.ac the
%           auto-correlations G-1 and g.dc the cross-correlations, one
%           cell per correlation holding one column per segment, with
%           g.dct their lag times; g.trace the segments' mean count rates
%           (kHz) per correlation; g.average and g.sem (G-1 and Gsem, one
%           column per correlation), g.columns, g.countRate (kHz per
%           channel) and g.kept (the indices of the segments kept).
%
%   Lags the measurement has not reached (NaN in r.G) are left out of the
%   curve files. korvane_import reads every file written here back.
%
%   The files are written whole or not at all: each goes to a hidden
%   temporary file beside it, is read back, and only then takes the place
%   of a file of that name (all files of a .csv set together). When the
%   disk is full or a write fails, korvane:exportFailed names the file and
%   the reason, and a file that was there before is left as it was (there
%   must be room for the old file and the new one side by side). The file
%   keeps the mode (and group, where you may give it) of the file it
%   replaces. A name that is a link writes the file it points to, unless
%   another user made the link in a shared folder (sticky or open to all,
%   as /tmp); a file of another user is not replaced, and a name that is a
%   FIFO, a socket or a folder is refused: each with korvane:exportFile
%   saying why. The temporary files are private to you (mode 0600); those
%   an export that was killed left are removed by the next export to
%   their folder.
%
%   FITS  With fits (what korvane_fit returns: one fit, a struct array of
%   them, a global fit, or a cell array of these; korvane_fccs's c.fit), a
%   .csv file holds each column's fitted G-1 and residuals in the columns
%   PyCorrFit's CSV has for them (NaN at the lags not fitted), and beside
%   it NAME_fits.csv holds the fit table (written with the curves, all or
%   none); a .mat file holds them as the variable fits.
%   korvane_export(fits, 'table.csv') writes the fit table
%   alone: one row per curve with its source (r.file, or the measurement's
%   start), column, model, chi2red, and every parameter with its error,
%   comma-separated, a header line first.
%
%   EXAMPLE
%
%     r = korvane_measure(20, 'Mode', 'dual');
%     korvane_export(r, fullfile(tempdir, 'sample.asc'));
%
%   See also KORVANE_IMPORT, KORVANE_MEASURE.
if nargin < 2
  error('korvane:exportInputs', 'korvane_export: pass a result struct and a file name, as in korvane_export(r, ''sample.csv'').');
end
if nargin < 3
  fits = {};
end
if kv.formats.fits('is', r)
  if nargin > 2 || ~ischar(file) || isempty(regexpi(file, '\.csv$', 'once'))
    error('korvane:exportInputs', ...
      'korvane_export: fits alone go to a fit table: pass a file name ending in .csv, as in korvane_export(f, ''fits.csv'').');
  end
  kv.formats.write_file(file, kv.formats.fit_table(kv.formats.fits('curves', r)));
  written = {file};
  if nargout > 0
    files = written;
  end
  return;
end
kv.result.check(r, 'export', 'korvane_export');
fits = kv.formats.fits('curves', fits);
if ~ischar(file) || size(file, 1) ~= 1 || isempty(file)
  error('korvane:exportFile', 'korvane_export: the file name must be a text such as ''sample.csv''.');
end
[folder, name, extension] = fileparts(file);
if ~isempty(folder) && ~exist(folder, 'dir')
  error('korvane:exportFolder', 'korvane_export: the folder %s does not exist; create it first or pass another file name.', folder);
end
switch lower(extension)
  case '.csv'
    written = kv.formats.csv_write(r, folder, name, extension, fits);
  case '.asc'
    written = kv.formats.alv_write(r, file);
  case '.fcs'
    written = kv.formats.confocor_write(r, file);
  case '.mat'
    written = kv.formats.mat_write(r, file, fits);
  otherwise
    error('korvane:exportFormat', ...
      'korvane_export: the extension ''%s'' names no format; end the file name in .csv (PyCorrFit), .asc (ALV), .fcs (Zeiss ConfoCor3) or .mat.', ...
      extension);
end
if nargout > 0
  files = written;
end
