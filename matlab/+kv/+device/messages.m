function reason = messages(action)
%MESSAGES  What the virtual correlator noted on a start.
%   The virtual correlator writes its notes on a start (a refusal, a
%   replayed file's facts, a replay that ended early) to a text file as well
%   as to its error stream, which a MATLAB window on Windows does not show.
%   The file is this process's own: the one VIRTUAL_CORRELATOR_MESSAGE_FILE
%   names, else messages-PID.txt in the folder virtual-correlator-UID of
%   $TMPDIR (else /tmp), a folder only its user can write, or
%   virtual-correlator-messages-PID.txt in tempdir on Windows (set in
%   VIRTUAL_CORRELATOR_MESSAGE_FILE before a start, so that the helper
%   process of 64-bit MATLAB writes there too).
%
%   kv.device.messages('clear') removes the file before a start.
%   reason = kv.device.messages('refusal'), after a readout has failed,
%   is the reason the correlator gave for refusing the start ('' when it
%   refused nothing). reason = kv.device.messages('replay'), after a
%   readout, is why the replayed file ended early ('' when it did not).
%   text = kv.device.messages('text') is all of it ('' when there is
%   none). A file that is not a regular file of this user's (a FIFO, a
%   link, another user's file) is never opened: it says nothing. The
%   vendor's library writes no file.
reason = '';
file = getenv('VIRTUAL_CORRELATOR_MESSAGE_FILE');
if isempty(file)
  file = default_file();
  if ispc && strcmp(action, 'clear')
    setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', file);
  end
end
if exist(file, 'file') ~= 2 || ~own_regular_file(file)
  return;
end
if strcmp(action, 'clear')
  delete(file);
  return;
end
if strcmp(action, 'text')
  reason = fileread(file);
  return;
end
patterns = struct('refusal', 'nothing started: ([^\r\n]*)', 'replay', 'the replay ended early: ([^\r\n]*)');
found = regexp(fileread(file), patterns.(action), 'tokens', 'once');
if ~isempty(found)
  reason = found{1};
end


function file = default_file()
% Where the virtual correlator of this process writes when no file is named.
if ispc
  file = fullfile(tempdir, sprintf('virtual-correlator-messages-%d.txt', process_id()));
  return;
end
base = getenv('TMPDIR');
if isempty(base)
  base = '/tmp';
end
file = fullfile(base, sprintf('virtual-correlator-%d', user_id()), sprintf('messages-%d.txt', process_id()));


function yes = own_regular_file(file)
% True for a regular file of this user's, not a link, and (for the default
% file) in a folder of this user's that no one else can write; on Windows
% the per-user temporary folder is the user's own.
if ispc
  yes = true;
  return;
end
uid = user_id();
about = file_facts(file);
yes = about.known && about.regular && about.uid == uid;
if yes && isempty(getenv('VIRTUAL_CORRELATOR_MESSAGE_FILE'))
  folder = file_facts(fileparts(file));
  yes = folder.known && folder.folder && folder.uid == uid && bitand(folder.mode, 63) == 0;
end


function about = file_facts(name)
% The type, owner and permission bits of name itself (a link is not followed).
about = struct('known', false, 'regular', false, 'folder', false, 'uid', -1, 'mode', 0);
if exist('lstat', 'builtin') == 5
  [info, err] = lstat(name);
  if err == 0
    about = struct('known', true, 'regular', S_ISREG(info.mode), 'folder', S_ISDIR(info.mode), ...
      'uid', info.uid, 'mode', info.mode);
  end
  return;
end
% MATLAB has no lstat: the system's stat tells (type, owner, octal mode).
[status, text] = system(['stat -c ''%F|%u|%a'' -- ''' strrep(name, '''', '''\''''') '''']);
parts = regexp(strtrim(text), '^([^|]*)\|(\d+)\|([0-7]+)$', 'tokens', 'once');
if status == 0 && ~isempty(parts)
  about = struct('known', true, 'regular', any(strcmp(parts{1}, {'regular file', 'regular empty file'})), ...
    'folder', strcmp(parts{1}, 'directory'), 'uid', str2double(parts{2}), 'mode', base2dec(parts{3}, 8));
end


function id = process_id()
% Asked every time: a forked worker (parcellfun) is a process of its own.
if exist('getpid', 'builtin') == 5
  id = getpid();
else
  id = feature('getpid');
end


function id = user_id()
% The effective user id, which names the virtual correlator's folder.
persistent known
if isempty(known)
  if exist('geteuid', 'builtin') == 5
    known = geteuid();
  else
    [status, text] = system('id -u');
    known = str2double(strtrim(text));
    if status ~= 0 || isnan(known)
      known = -1;
    end
  end
end
id = known;
