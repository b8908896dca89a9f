function r = korvane_import(file)
%KORVANE_IMPORT  Read a correlation file into a result struct.
%
%   r = korvane_import(file)
%
%   Reads a file that korvane_export wrote, or one that another program
%   wrote in one of its formats, into the result struct of korvane_measure.
%   The format follows the extension (in any case):
%
%     .csv  PyCorrFit's CSV, also as PyCorrFit's own export writes it
%           (lag time, correlation, fitted curve, residuals, weights). For
%           the one-file-per-column set that korvane_export writes, pass the
%           name it was given (NAME.csv): NAME_ch1xch1.csv, ... are read
%           together.
%     .asc  ALV-5000/E-WIN and ALV-6000/E-WIN single-curve files and
%           ALV-7004/USB files of four columns (columns that are all zero
%           were not measured and are left out).
%     .fcs  Zeiss ConfoCor3 files. Several repetitions of the same
%           correlation become segments.
%     .mat  a file of korvane_export (its struct r), or a struct g of
%           MATLAB FCS programs (g.act, g.ac, g.dct, g.dc: one column per
%           segment; lag times in s).
%
%   What the file does not hold stays empty or NaN: Gsem without segments
%   or weights, the histogram (NaN), the count rates when there is no
%   trace. tau holds the lags in the file, so lags that were not reached
%   when it was written are missing rather than NaN. Units are converted
%   to the struct's: s, counts/s and G tending to 1. What korvane_export
%   wrote in a file's memo comes back too: the mode and kind (also 'pie'),
%   and of lifetime filters r.components and r.filters with the
%   components' .components and .share, from which korvane_fit takes the
%   components' rates (the filters themselves are in a .mat file alone).
%
%   A file whose content does not fit its format (a row that is not all
%   numbers, an array longer than the file, a struct g or r whose fields
%   are missing or of the wrong type or size, g.kept naming segments the
%   file does not hold) is refused with korvane:importFormat, naming what
%   is wrong; nothing is made from it before it is checked.
%
%   See also KORVANE_EXPORT, KORVANE_MEASURE.
if nargin < 1 || ~ischar(file) || size(file, 1) ~= 1 || isempty(file)
  error('korvane:importFile', 'korvane_import: pass the name of a file, as in korvane_import(''sample.asc'').');
end
[folder, name, extension] = fileparts(file);
switch lower(extension)
  case '.csv'
    if exist(file, 'file')
      r = kv.formats.csv_read({file});
    else
      parts = dir(fullfile(folder, [name '_ch*xch*' extension]));
      if isempty(parts)
        export_missing(file);
      end
      r = kv.formats.csv_read(fullfile(folder, {parts.name}));
    end
  case '.asc'
    r = kv.formats.alv_read(kv.formats.text_lines(file));
  case '.fcs'
    r = kv.formats.confocor_read(kv.formats.text_lines(file));
  case '.mat'
    if ~exist(file, 'file')
      export_missing(file);
    end
    r = kv.formats.mat_read(file);
  otherwise
    error('korvane:importFormat', ...
      'korvane_import: the extension ''%s'' names no format it reads; pass a .csv, .asc, .fcs or .mat file.', extension);
end


function export_missing(file)
error('korvane:importFile', 'korvane_import: there is no file %s; check the name and the current folder (pwd).', file);
