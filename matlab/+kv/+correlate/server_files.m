function entries = server_files(files, opts, jobs)
%SERVER_FILES  On a server of a cluster of Octave's parallel package: the
%   files kv.correlate.cluster_workers sent in one request, each correlated
%   as a worker of korvane_correlate does, up to jobs at once.
if jobs > 1 && numel(files) > 1
  pkg('load', 'parallel');
  entries = parcellfun(min(jobs, numel(files)), @(f) korvane_correlate(f, opts), files, ...
    'UniformOutput', false, 'VerboseLevel', 0);
else
  entries = cellfun(@(f) kv.correlate.worker(f, opts), files, 'UniformOutput', false);
end
