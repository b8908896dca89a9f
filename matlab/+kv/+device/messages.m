function reason = messages(action)
%MESSAGES  What the virtual correlator noted on a start.
%   The virtual correlator writes its notes on a start (a refusal, a
%   replayed file's facts, a replay that ended) as records to a message
%   file as well as sentences to its error stream, which a MATLAB window on
%   Windows does not show. The file is this process's own, where
%   kv.device.message_file says; its records are read by kv.device.notes.
%
%   kv.device.messages('clear') chooses the file and removes it before a
%   start. reason = kv.device.messages('refusal'), after a readout has
%   failed, is the reason the correlator gave for refusing the start (''
%   when it refused nothing). reason = kv.device.messages('replay'), after
%   a readout, is why the replayed file ended early ('' when it did not).
%   notes = kv.device.messages('notes') is all of it, as kv.device.notes
%   gives it. reason = kv.device.messages('problem') is why no message
%   file could be had ('' when one could). A file that is not a regular
%   file of this user's (a FIFO, a link, another user's file) is never
%   opened: it says nothing. The vendor's library writes no file.
if strcmp(action, 'clear')
  [file, problem] = kv.device.message_file('start');
else
  [file, problem] = kv.device.message_file('read');
end
if strcmp(action, 'problem')
  reason = problem;
  if isempty(reason) && ~isempty(file) && exist(file, 'file') && ~own_regular_file(file)
    where = '';
    [~, ~, chosen] = kv.device.message_file('read');
    if chosen
      where = ' in a folder only you can write';
    end
    reason = sprintf(['the message file ''%s'' is not a regular file of yours%s (a link, a FIFO, another ' ...
      'user''s file): remove it, or name another file in the environment variable ' ...
      'VIRTUAL_CORRELATOR_MESSAGE_FILE'], file, where);
  end
  return;
end
text = '';
if ~isempty(file) && exist(file, 'file') == 2 && own_regular_file(file)
  if strcmp(action, 'clear')
    delete(file);
  else
    text = file_bytes(file);
  end
end
% A readout reads the file every few milliseconds; it changes at a start and
% when a replay ends: the same text is not read again.
persistent lastText lastNotes
if isempty(lastNotes) || ~strcmp(text, lastText)
  lastNotes = kv.device.notes(text);
  lastText = text;
end
notes = lastNotes;
switch action
  case 'notes'
    reason = notes;
  case 'refusal'
    reason = notes.refused;
  case 'replay'
    reason = notes.replayEnded;
  otherwise
    reason = '';
end


function text = file_bytes(file)
% The file's bytes as characters, one a byte (the notes decode UTF-8).
text = '';
fid = fopen(file, 'r');
if fid < 0
  return;
end
text = fread(fid, Inf, 'uint8=>char')';
fclose(fid);


function yes = own_regular_file(file)
% True for a regular file of this user's, not a link, and (for the layer's
% own file) in a folder of this user's that no one else can write; on
% Windows the per-user temporary folder is the user's own.
if ispc
  yes = true;
  return;
end
uid = user_id();
about = kv.device.path_facts(file);
yes = about.known && about.regular && about.uid == uid;
[~, ~, chosen] = kv.device.message_file('read');
if yes && chosen
  folder = kv.device.path_facts(fileparts(file));
  yes = folder.known && folder.folder && folder.uid == uid && bitand(folder.mode, 63) == 0;
end


function id = user_id()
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
