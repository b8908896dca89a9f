function entries = cluster_workers(sockets, list, opts)
%CLUSTER_WORKERS  korvane_correlate's files on the servers of a cluster of
%   Octave's parallel package: sockets are pconnect's connections. Each
%   server correlates the files it is sent where it runs (its own layer, its
%   own virtual correlator, the files' names as the client gives them), as
%   many at once as its nlocaljobs (network_set) allows, else one per core;
%   each entry comes back as the serial one would be, to the bit.
%   A server that goes away fails the files it held then (korvane:serverLost):
%   one of them may be what brought it down, so none is tried again. The
%   parallel package closes every connection of the network at such a
%   failure, so the files the other servers held and those not yet sent are
%   then correlated here, one after another, and a warning says so. (Its
%   netcellfun would drop the whole batch instead, so the requests go out
%   here, a share of the files to each server, with rfeval.)
n = numel(list);
entries = cell(1, n);
info = network_get_info(sockets);
servers = find(~[info.local_machine]);
if isempty(servers)
  error('korvane:badParallel', ...
    'korvane_correlate: the connections hold no server; connect with pconnect({''host1'', ''host2''}) first.');
end
left = 1:n;
held = cell(1, numel(info));
if ~any([info(servers).open])
  lost = 'the connections to the servers are closed (connect again with pconnect)';
else
  [entries, left, lost] = spread(sockets, info, servers, list, opts, entries, held);
end
if ~isempty(left)
  warning('korvane:serverLost', 'korvane_correlate: %s, so %d files are correlated here, one after another.', ...
    lost, numel(left));
  for k = left
    entries{k} = kv.correlate.guarded(list{k}, opts);
  end
end


function [entries, left, lost] = spread(sockets, info, servers, list, opts, entries, held)
% The files to the servers, until all have answered or the network closes:
% then left holds the files no server correlated, and lost says why.
remote = opts;
remote.parallel = 0;   % a server correlates its share itself
jobs = [info.nlocaljobs];
jobs(jobs == 0) = [info(jobs == 0).nproc];
jobs = max(jobs, 1);
servers = servers([info(servers).open]);
left = 1:numel(list);
lost = '';
while ~isempty(left) || any(~cellfun('isempty', held))
  for s = servers(cellfun('isempty', held(servers)))
    if isempty(left)
      break;
    end
    share = left(1:min([numel(left), jobs(s), ceil(numel(left) / numel(servers))]));
    try
      rfeval(@kv.correlate.server_files, list(share), remote, jobs(s), 1, [], sockets(s));
    catch failure
      % Not sent: these files are still to do.
      lost = sprintf('the server %s could not be sent files (%s)', info(s).peername, failure.message);
      [left, held] = closed(left, held);
      return;
    end
    held{s} = share;
    left(1:numel(share)) = [];
  end
  busy = find(~cellfun('isempty', held));
  [ready, broken, reason] = answered(sockets, busy);
  for s = ready
    try
      answer = precv(sockets(s));
      entries(held{s}) = answer{1};
      held{s} = [];
    catch failure
      broken = s;
      reason = failure.message;
      break;
    end
  end
  if ~isempty(broken)
    for s = broken
      entries(held{s}) = failed_entries(list(held{s}), info(s).peername, reason);
      held{s} = [];
    end
    lost = sprintf('the server %s went away', strjoin({info(broken).peername}, ', '));
    [left, held] = closed(left, held);
    return;
  end
end


function [left, held] = closed(left, held)
% The network is closed: what the other servers held is still to do.
left = sort([left held{:}]);
held(:) = {[]};


function [ready, broken, reason] = answered(sockets, busy)
% The busy servers with an answer waiting, after up to a second; broken is
% the servers that went away (select_sockets names one by its place in the
% set it was given), reason what the parallel package said.
ready = [];
broken = [];
reason = '';
try
  ready = busy(select_sockets(sockets(busy), 1));
catch failure
  reason = failure.message;
  place = str2double(regexp(reason, 'index (\d+)', 'tokens', 'once'));
  if isscalar(place) && place >= 1 && place <= numel(busy)
    broken = busy(place);
  else
    broken = busy;   % not known which: every file held fails
  end
end


function entries = failed_entries(files, server, reason)
entries = cell(1, numel(files));
for k = 1:numel(files)
  entries{k} = kv.correlate.blank(files{k});
  message = sprintf(['korvane_correlate: the server %s went away or failed while it held ''%s'' (%s); ' ...
    'the other files were kept.'], server, files{k}, reason);
  entries{k}.error = struct('identifier', 'korvane:serverLost', 'message', message);
end
