function filter_file(path, f)
%FILTER_FILE  Writes the filters of components 1 and 2 (f.weights of
%   kv.correlate.filters) as the virtual correlator's filters=PATH reads
%   them: a line 'virtual-correlator-filters 1', step=<s per micro-time
%   step>, bins=<n>, then one line per micro-time step m = 0 .. n-1 of
%   F[1][1][m] F[1][2][m] F[2][1][m] F[2][2][m] (detector, component), each
%   %.17g. Raises korvane:filterFile when it cannot be written.
n = size(f.weights, 1);
rows = [f.weights(:, 1, 1) f.weights(:, 2, 1) f.weights(:, 1, 2) f.weights(:, 2, 2)];
id = fopen(path, 'w');
if id < 0
  error('korvane:filterFile', ...
    'korvane_correlate: the filter file ''%s'' cannot be written: free space or rights in its folder.', path);
end
closer = onCleanup(@() fclose(id));
written = fprintf(id, 'virtual-correlator-filters 1\nstep=%.17g\nbins=%d\n', f.resolution, n);
written = written + fprintf(id, '%.17g %.17g %.17g %.17g\n', rows');
if written <= 0
  error('korvane:filterFile', 'korvane_correlate: the filter file ''%s'' could not be written in full.', path);
end
