function r = blank(file)
%BLANK  A result of korvane_correlate with every field empty: the
%   fields, in their order, of every entry of a struct array of files, and
%   the entry of a file that failed.
names = {'tau', 'G', 'Gsem', 'columns', 'trace', 'histogram', 'countRate', 'elapsed', 'mode', 'kind', ...
  'binTime', 'settings', 'started', 'module', 'segments', 'valid', 'partial', 'behindRealTime', 'file', ...
  'fileDuration', 'range', 'detectors', 'format', 'records', 'shortestGap', 'syncPeriod', 'instrumentLag', 'error'};
r = struct();
for n = 1:numel(names)
  r.(names{n}) = [];
end
r.file = file;
r.error = struct('identifier', '', 'message', '');
