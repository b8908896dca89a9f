function [file, problem, own] = message_file(how)
%MESSAGE_FILE  Where the virtual correlator of this process writes its
%   messages: the one rule, which the virtual correlator does not repeat.
%   It writes to the file the environment variable
%   VIRTUAL_CORRELATOR_MESSAGE_FILE names, and to none when the variable
%   is empty; this function sets the variable before every start.
%
%   A file the user (or a test) named in the variable is kept. Otherwise
%   the file is messages-PID.txt (PID the process id, asked every time: a
%   forked worker is a process of its own) in the first private folder
%   that can be had of
%     virtual-correlator-UID in $TMPDIR, else /tmp (UID the effective user id)
%     virtual-correlator in $XDG_RUNTIME_DIR, when it is set
%     virtual-correlator in $XDG_CACHE_HOME, else in ~/.cache
%   A private folder is made with mode 0700 when missing and used while it
%   is a real folder (not a link) of this user; one that was opened up is
%   closed to others again. On Windows the file is
%   virtual-correlator-messages-PID.txt in tempdir, the user's own folder.
%
%   [file, problem] = kv.device.message_file('start') chooses the file and
%   names it in the variable (problem '' when a file was had; otherwise
%   the variable is emptied, file is '', and problem says what stood in
%   the way and how to mend it). kv.device.message_file('read') returns
%   what the latest 'start' of this process chose. 'own' is 'start' for a
%   worker process: a file named by the process that made the worker is
%   not the worker's, so it always takes one of its own. own is true for a
%   file of the layer's choosing (false for one the user named).
variable = 'VIRTUAL_CORRELATOR_MESSAGE_FILE';
persistent chosen
id = process_id();
named = getenv(variable);
if strcmp(how, 'read') && ~isempty(chosen) && chosen.pid == id && strcmp(chosen.file, named)
  file = chosen.file;
  problem = chosen.problem;
  own = true;
  return;
end
% The variable names the user's file unless the layer set it (in this
% process or, inherited, in the process this one was forked from).
if ~strcmp(how, 'own') && ~isempty(named) && ~(~isempty(chosen) && strcmp(named, chosen.file))
  file = named;
  problem = '';
  own = false;
  return;
end
own = true;
[file, problem] = private_file(id);
setenv(variable, file);
chosen = struct('pid', id, 'file', file, 'problem', problem);


function [file, problem] = private_file(id)
problem = '';
if ispc
  file = fullfile(tempdir, sprintf('virtual-correlator-messages-%d.txt', id));
  return;
end
uid = kv.device.user_id();
base = getenv('TMPDIR');
if isempty(base)
  base = '/tmp';
end
folders = {fullfile(base, sprintf('virtual-correlator-%d', uid))};
if ~isempty(getenv('XDG_RUNTIME_DIR'))
  folders{end + 1} = fullfile(getenv('XDG_RUNTIME_DIR'), 'virtual-correlator');
end
cache = getenv('XDG_CACHE_HOME');
if isempty(cache) && ~isempty(getenv('HOME'))
  cache = fullfile(getenv('HOME'), '.cache');
end
if ~isempty(cache)
  folders{end + 1} = fullfile(cache, 'virtual-correlator');
end
why = cell(size(folders));
for k = 1:numel(folders)
  why{k} = kv.device.private_folder(folders{k}, uid);
  if isempty(why{k})
    file = fullfile(folders{k}, sprintf('messages-%d.txt', id));
    remove_stale(folders{k});
    return;
  end
end
file = '';
said = sprintf('; %s', why{:});
problem = sprintf(['no private folder could be had for the virtual correlator''s messages (%s). ' ...
  'Remove what stands in the way (a folder of another user: ask its owner or the administrator), or set ' ...
  'the environment variable VIRTUAL_CORRELATOR_MESSAGE_FILE to a file of a folder only you can write'], said(3:end));


function remove_stale(folder)
% The files of processes that have ended, once a process: the folder keeps
% no file of every process that ever ran. Where no /proc tells which
% processes run, they stay.
persistent swept
if isempty(swept)
  swept = {};
end
if any(strcmp(swept, folder)) || exist('/proc/self', 'dir') ~= 7
  return;
end
swept{end + 1} = folder;
% Other processes remove their own files meanwhile: Octave's dir warns of
% a name it listed and could no longer look at, which is no news here.
quiet = warning('off', 'all');
try
  entries = dir(fullfile(folder, 'messages-*.txt'));
catch
  entries = [];
end
warning(quiet);
for entry = entries(:)'
  pid = regexp(entry.name, '^messages-(\d+)\.txt$', 'tokens', 'once');
  % A process of another process namespace (a container, unshare) writes
  % beside this one under an id this /proc does not show: only a file that
  % no start has touched for an hour is taken for a dead process's.
  if ~isempty(pid) && exist(['/proc/' pid{1}], 'dir') ~= 7 && entry.datenum < now() - 1 / 24
    % Workers that start together sweep together: a file another one took
    % away first is no warning.
    quiet = warning('off', 'all');
    try
      delete(fullfile(folder, entry.name));
    catch
    end
    warning(quiet);
  end
end


function id = process_id()
if exist('getpid', 'builtin') == 5
  id = getpid();
else
  id = feature('getpid');
end

