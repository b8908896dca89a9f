function r = blank(file)
%BLANK  A result of korvane_correlate with every field empty: the
%   fields, in their order, of every entry of a struct array of files, and
%   the entry of a file that failed.
% The fields of every result (kv.result.make), then those of a file.
names = [fieldnames(kv.result.make(struct()))' {'file', 'fileDuration', 'range', 'detectors', 'format', ...
  'records', 'shortestGap', 'syncPeriod', 'gates', 'windows', 'decay', 'components', 'filters', 'instrumentLag', 'error'}];
r = struct();
for n = 1:numel(names)
  r.(names{n}) = [];
end
r.file = file;
r.error = struct('identifier', '', 'message', '');
