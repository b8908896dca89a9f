function failures = check_correlate_cluster(work, writer, script)
%CHECK_CORRELATE_CLUSTER  korvane_correlate(..., 'Parallel', sockets) on the
%   two pserver processes check_correlate_cluster.sh started (kvserver1,
%   kvserver2, one file at a time each, then two): every entry equal to the
%   serial one to the bit; server 2 lost while it holds a file (stopped, then
%   killed once the request reached it): that file's entry fails with
%   korvane:serverLost, every other is kept (correlated here once the
%   parallel package has closed the network); a batch on the closed
%   connections is correlated here with a warning; connections without a
%   server are refused.
failures = 0;
addpath(fullfile(work, 'layer'));
pkg('load', 'parallel');
files = cell(1, 5);
for k = 1:numel(files)
  files{k} = fullfile(work, 'files', sprintf('run%d.pt3', k));
  [status, said] = system(sprintf('"%s" pt3 "%s" 2 %d "N=4 tauD=60e-6"', writer, files{k}, 20 + k));
  if status ~= 0
    error('check_correlate_cluster: write_photon_recording failed: %s', said);
  end
end
options = {'Mode', 'dual', 'Segments', 4};
serial = korvane_correlate(files, options{:});

sockets = pconnect({'kvserver1', 'kvserver2'}, struct('use_tls', false));
network_set(sockets, 'nlocaljobs', 1);

spread = korvane_correlate(files, options{:}, 'Parallel', sockets);
failures = expect(failures, same_entries(spread, serial, 1:5), ...
  'on two servers every file''s entry is the serial one to the bit');

% Shares of two files, each server correlating them on two processes.
network_set(sockets, 'nlocaljobs', 2);
shared = korvane_correlate(files, options{:}, 'Parallel', sockets);
network_set(sockets, 'nlocaljobs', 1);
failures = expect(failures, same_entries(shared, serial, 1:5), ...
  'with two processes a server, every file''s entry is the serial one to the bit');

% Server 2 takes the second file (the servers are sent files in their
% order, one each) and goes away holding it.
system(sprintf('bash "%s" lose-server "%s"', script, work));
state = warning('off', 'korvane:fileFailed');
lost = korvane_correlate(files, options{:}, 'Parallel', sockets);
warning(state);
failed = arrayfun(@(e) ~isempty(e.error.identifier), lost);
failures = expect(failures, isequal(failed, [false true false false false]) && ...
  strcmp(lost(2).error.identifier, 'korvane:serverLost') && ~isempty(strfind(lost(2).error.message, 'kvserver2')) && ...
  ~isempty(strfind(lost(2).error.message, files{2})), ...
  'the file server 2 held when it went away fails with korvane:serverLost naming both');
failures = expect(failures, same_entries(lost, serial, [1 3 4 5]), ...
  'the other files (on server 1, and here once the network closed) are the serial ones to the bit');

% The parallel package closed the network when server 2 went away: a new
% batch on these connections is correlated here and a warning says so.
lastwarn('');
again = korvane_correlate(files, options{:}, 'Parallel', sockets);
[~, id] = lastwarn();
failures = expect(failures, same_entries(again, serial, 1:5) && strcmp(id, 'korvane:serverLost'), ...
  'on the closed connections the batch is correlated here, the serial entries to the bit, and a warning says so');

% Connections with no server: refused before anything starts.
failures = expect(failures, strcmp(error_of(@() korvane_correlate(files, 'Parallel', sockets(1))), ...
  'korvane:badParallel'), 'connections with no server in them are refused with korvane:badParallel');
try
  sclose(sockets);   % already closed by the parallel package when server 2 went away
catch
end


function same = same_entries(entries, serial, which)
same = numel(entries) == numel(serial);
for k = which
  same = same && isempty(entries(k).error.identifier) && isequaln(entries(k).G, serial(k).G) && ...
    isequaln(entries(k).Gsem, serial(k).Gsem) && isequaln([entries(k).segments.G], [serial(k).segments.G]) && ...
    isequaln(entries(k).trace, serial(k).trace) && isequaln(entries(k).histogram, serial(k).histogram) && ...
    isequaln(entries(k).countRate, serial(k).countRate) && isequaln(entries(k).valid, serial(k).valid);
end
