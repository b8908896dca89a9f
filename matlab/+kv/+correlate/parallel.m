function entries = parallel(list, opts, workers, threads)
%PARALLEL  korvane_correlate's files on workers of Octave's parcellfun,
%   one entry a file. Each worker correlates its files on threads threads
%   of the virtual correlator (default: kv.correlate.worker_threads for
%   this machine's cores), unless the Settings name threads. Each worker leaves its result in a file of a folder
%   of this call's own, the one way it comes back (it is not also sent
%   through parcellfun), so that a worker that dies (killed, out of memory)
%   loses only the file it was correlating: parcellfun then stops with an
%   error of its own, the results that reached the folder are kept, the
%   files that no worker began are correlated again, and the file of the
%   worker that died gets an entry whose error says so.
if nargin < 4
  threads = kv.correlate.worker_threads(workers, nproc());
end
entries = cell(1, numel(list));
folder = private_folder();
cleanup = onCleanup(@() remove_folder(folder)); %#ok<NASGU>
jobs = cell(1, numel(list));
for k = 1:numel(list)
  jobs{k} = opts;
  jobs{k}.threads = threads;
  jobs{k}.resultFile = sprintf('%s%s%d.mat', folder, filesep, k);
end
todo = 1:numel(list);
while ~isempty(todo)
  try
    % Each result comes back through its file alone (kv.correlate.worker).
    parcellfun(min(workers, numel(todo)), @korvane_correlate, list(todo), jobs(todo), ...
      'UniformOutput', false, 'VerboseLevel', 0);
    for k = todo
      try
        entries{k} = saved_entry(jobs{k}.resultFile);
      catch failure
        % Gone from the folder (a clean-up of the temporary folder) or
        % cut short: that file alone is lost.
        entries{k} = lost(list{k}, sprintf('its result could not be read back from the worker''s file (%s). Correlate the file again', ...
          failure.message));
      end
    end
    return;
  catch failure
    why = failure.message;
  end
  rest = [];
  for k = todo
    result = jobs{k}.resultFile;
    pid = started_by([result '.started']);
    if isempty(pid)
      rest(end + 1) = k; %#ok<AGROW>
      continue;
    end
    % A worker still on its file finishes it: parcellfun only stopped
    % giving out files. A worker that died stays a zombie until reaped.
    while ~exist(result, 'file') && running(pid)
      pause(0.05);
    end
    if exist(result, 'file')
      entries{k} = saved_entry(result);
    else
      entries{k} = lost(list{k}, sprintf(['the parallel worker correlating it (process %d) ended without a ' ...
        'result: it was killed or ran out of memory (%s). Correlate the file again'], pid, why));
    end
  end
  if numel(rest) == numel(todo)
    % No worker began a file: the engine itself fails.
    for k = rest
      entries{k} = lost(list{k}, sprintf('the parallel engine failed before a worker began it (%s)', why));
    end
    return;
  end
  todo = rest;
end


function entry = saved_entry(result)
saved = load(result);
entry = saved.r;


function alive = running(pid)
% Whether the worker is there: a child of this process that ended is
% reaped (and gone), any other process asked whether it takes signals.
alive = waitpid(pid, WNOHANG()) ~= pid && kill(pid, 0) == 0;


function entry = lost(file, why)
entry = kv.correlate.blank(file);
entry.error = struct('identifier', 'korvane:workerLost', 'message', ...
  sprintf('korvane_correlate: ''%s'' was not correlated: %s.', file, why));


function pid = started_by(marker)
% The process id a worker wrote when it began the file ([] if none did).
pid = [];
id = fopen(marker, 'r');
if id >= 0
  pid = fscanf(id, '%d', 1);
  fclose(id);
end


function folder = private_folder()
% A new folder of this user's alone for the workers' results.
for attempt = 1:10
  folder = tempname();
  [made, ~, reason] = mkdir(folder);
  if ~made
    continue;
  end
  [info, missing] = lstat(folder);
  if missing == 0 && S_ISDIR(info.mode) && info.uid == geteuid() && numel(readdir(folder)) == 2
    return;
  end
end
error('korvane:parallelFailed', ...
  'korvane_correlate: no folder of its own for the workers'' results could be made in %s (%s); set TMPDIR to a folder of yours.', ...
  tempdir, reason);


function remove_folder(folder)
names = readdir(folder);
for k = 1:numel(names)
  if ~any(strcmp(names{k}, {'.', '..'}))
    unlink([folder filesep names{k}]);
  end
end
rmdir(folder);
