function write_file(files, contents)
%WRITE_FILE  Writes each content to its file, all or none: a text is
%   written as it is, a struct is saved as a .mat file of its fields (one
%   variable each). Everything goes to temporary files beside the targets
%   first and is read back; only when every file is whole do they replace
%   the targets, so a full disk or a failed write leaves the files that
%   were there before as they were. Raises korvane:exportFile when a file
%   cannot be opened or is not one to replace, korvane:exportFailed naming
%   the file and the reason when it cannot be written whole.
%
%   The temporary files are created 0600 and exclusively, named after the
%   process that makes them, and take the mode (and group, where the user
%   may give it) of the file they replace just before they replace it;
%   those that a killed export of this user left behind are removed on the
%   next export to that folder. A file of another user is not replaced, a
%   link that another user made in a shared folder (sticky or open to all)
%   is not followed, and a name that is neither a regular file nor a
%   character device (a FIFO, a socket, a folder) is refused, so nothing
%   blocks on opening it.
if ischar(files)
  files = {files};
  contents = {contents};
end
temps = cell(size(files));
targets = cell(size(files));
facts = cell(size(files));
try
  for k = 1:numel(files)
    [targets{k}, facts{k}] = export_target(files{k});
  end
  folders = {};
  for k = 1:numel(files)
    if facts{k}.regular
      folders{end + 1} = fileparts(targets{k}); %#ok<AGROW>
    end
  end
  if ~all(cellfun(@(f) f.regular, facts))
    folders{end + 1} = tempdir;
  end
  folders = unique(folders);
  for k = 1:numel(folders)
    clear_stale(folders{k});
  end
  for k = 1:numel(files)
    if facts{k}.regular
      [folder, name, extension] = fileparts(targets{k});
      [temps{k}, id] = new_temp(files{k}, folder, [name extension]);
    else
      % A device cannot be replaced: the content is made and checked in
      % the temporary folder and then copied to it.
      [temps{k}, id] = new_temp(files{k}, tempdir, 'korvane-device');
    end
    write_checked(files{k}, temps{k}, id, contents{k});
  end
  for k = 1:numel(files)
    if facts{k}.regular
      give_permissions(files{k}, temps{k}, facts{k});
      move_into_place(files{k}, temps{k}, targets{k});
    else
      copy_to_device(files{k}, temps{k}, targets{k});
    end
    temps{k} = '';
  end
catch err
  for k = 1:numel(temps)
    if ~isempty(temps{k}) && exist(temps{k}, 'file')
      delete(temps{k});
    end
  end
  rethrow(err);
end


function [target, facts] = export_target(file)
% The file the name stands for (its links followed where that is safe) and
% its facts: whether it is a regular file (or none yet) rather than a
% device, and the mode and group a regular file that is there has.
facts = struct('regular', true, 'mode', [], 'gid', []);
if exist('OCTAVE_VERSION', 'builtin') && ~ispc()
  target = resolved_name(file);
  [info, missing] = stat(target);
  if missing ~= 0
    return;
  end
  if S_ISREG(info.mode)
    if info.uid ~= geteuid()
      refused(file, sprintf(['belongs to another user (uid %d), and korvane replaces only files of your own; ' ...
        'export under another name, or ask its owner to remove it'], info.uid));
    end
    facts.mode = bitand(info.mode, 511);
    facts.gid = info.gid;
  elseif S_ISCHR(info.mode)
    facts.regular = false;
    return;
  elseif S_ISFIFO(info.mode)
    refused(file, 'is a FIFO (a named pipe), not a regular file; remove it or choose another name');
  elseif S_ISSOCK(info.mode)
    refused(file, 'is a socket, not a regular file; remove it or choose another name');
  elseif S_ISDIR(info.mode)
    refused(file, 'is a folder; choose the name of a file');
  else
    refused(file, 'is neither a regular file nor a character device; remove it or choose another name');
  end
else
  target = file;
  present = false;
  if exist('OCTAVE_VERSION', 'builtin')
    [resolved, status] = canonicalize_file_name(file);
    if status == 0
      target = resolved;
      present = true;
    end
  else
    try
      handle = java.io.File(file);
      if handle.exists()
        target = char(handle.getCanonicalPath());
        present = true;
        facts.regular = handle.isFile();
      end
    catch
      % Without Java the name is taken as it is.
      present = exist(file, 'file') == 2;
    end
  end
  if ~present || ~facts.regular
    return;
  end
end
% Replacing a file needs only the folder's permission: a file its owner
% made read-only is refused, as writing it in place would be.
probe = fopen(target, 'a');
if probe < 0
  error('korvane:exportFile', 'korvane_export: cannot write %s; choose a folder you may write to.', file);
end
fclose(probe);


function target = resolved_name(file)
% The path with every link resolved, one part at a time, so that each link
% is judged where it lies: the system protects a link in a sticky folder
% only when it opens the path itself, and the export opens the path the
% links lead to. A link that another user made in a sticky folder or one
% open to all (and who is not that folder's owner) is refused.
if file(1) == '/'
  pending = strsplit(file, '/');
else
  pending = [strsplit(pwd(), '/'), strsplit(file, '/')];
end
target = '';
hops = 0;
while ~isempty(pending)
  part = pending{1};
  pending(1) = [];
  if isempty(part) || strcmp(part, '.')
    continue;
  elseif strcmp(part, '..')
    target = fileparts(target);
    if strcmp(target, '/')
      target = '';
    end
    continue;
  end
  next = [target '/' part];
  [info, missing] = lstat(next);
  if missing ~= 0
    % Nothing there yet: the rest of the path is taken as it is.
    target = strjoin([{next}, pending(~cellfun(@isempty, pending))], '/');
    return;
  end
  if ~S_ISLNK(info.mode)
    target = next;
    continue;
  end
  folder = target;
  if isempty(folder)
    folder = '/';
  end
  around = stat(folder);
  shared = bitand(around.mode, 512) ~= 0 || bitand(around.mode, 2) ~= 0;
  if shared && info.uid ~= geteuid() && info.uid ~= around.uid
    refused(file, sprintf(['passes through %s, a link that another user (uid %d) made in the shared folder %s; ' ...
      'korvane does not write through it. Remove the link or choose another name'], next, info.uid, folder));
  end
  hops = hops + 1;
  if hops > 40
    refused(file, 'leads through more than 40 links (a loop?); choose another name');
  end
  [points, failed] = readlink(next);
  if failed ~= 0
    refused(file, sprintf('passes through the link %s, which cannot be read', next));
  end
  if points(1) == '/'
    target = '';
  end
  pending = [strsplit(points, '/'), pending];
end
if isempty(target)
  target = '/';
end


function clear_stale(folder)
% Removes this user's temporary files that an export killed on the way left
% in folder: regular files of this user named as new_temp names them, of a
% process that is no longer there.
if ~exist('OCTAVE_VERSION', 'builtin') || ispc()
  return;
end
[names, failed] = readdir(folder);
if failed ~= 0
  return;
end
words = regexp(names, '^\..*\.korvane-(\d+)-[A-Za-z0-9]{6}$', 'tokens', 'once');
for k = find(~cellfun(@isempty, words))'
  pid = str2double(words{k}{1});
  if pid == getpid() || kill(pid, 0) == 0
    continue;
  end
  path = fullfile(folder, names{k});
  [info, missing] = lstat(path);
  if missing == 0 && S_ISREG(info.mode) && info.uid == geteuid()
    unlink(path);
  end
end


function [temp, id] = new_temp(file, folder, name)
% A hidden temporary file in folder, created 0600 and exclusively (in
% Octave; elsewhere a name no file has), open for writing.
if exist('OCTAVE_VERSION', 'builtin')
  [id, temp] = mkstemp(fullfile(folder, sprintf('.%s.korvane-%d-XXXXXX', name, getpid())));
else
  [~, token] = fileparts(tempname());
  [~, ~, extension] = fileparts(name);
  temp = fullfile(folder, ['.' name '.' token extension]);
  id = fopen(temp, 'w');
end
if id < 0
  temp = '';
  error('korvane:exportFile', 'korvane_export: cannot write %s; choose a folder you may write to.', file);
end


function write_checked(file, temp, id, content)
if isstruct(content)
  fclose(id);
  try
    save(temp, '-struct', 'content', '-v7');
  catch err
    failed(file, err.message);
  end
  % Some hosts return from save without a word when the disk is full, so
  % the file is loaded again: it is whole only when every variable is back.
  try
    saved = load(temp);
    whole = isempty(setxor(fieldnames(saved), fieldnames(content)));
  catch err
    failed(file, sprintf('the saved file cannot be loaded again (%s); the disk may be full', err.message));
  end
  if ~whole
    failed(file, 'the saved file lacks some of its variables; the disk may be full');
  end
  return;
end
count = fwrite(id, content, 'char');
closed = fclose(id);
if count ~= numel(content) || closed ~= 0
  failed(file, sprintf('the file system refused some of its %d characters; the disk may be full', numel(content)));
end
% A host may report a write as done while the file system refused it, so
% the file is read again and must hold as many characters.
id = fopen(temp, 'r');
if id < 0
  failed(file, 'the written file cannot be read again');
end
back = fread(id, Inf, 'char=>char');
fclose(id);
if numel(back) ~= numel(content)
  failed(file, sprintf('only %d of %d characters reached the file; the disk may be full', numel(back), numel(content)));
end


function give_permissions(file, temp, facts)
% The mode of the file replaced (a new file: what the user's umask gives),
% and its group when the user may give it; a group that cannot be kept
% gets none of the file's group permissions.
if ~isunix() || ~exist('OCTAVE_VERSION', 'builtin')
  if isunix() && ~isempty(facts.mode)
    change(file, sprintf('chmod %o -- %s', facts.mode, shell_quoted(temp)));
  end
  return;
end
mode = facts.mode;
if isempty(mode)
  % umask takes and gives the mask's octal digits as a decimal number.
  digits = umask(0);
  umask(digits);
  mask = base2dec(sprintf('%d', digits), 8);
  mode = double(bitand(uint16(438), bitcmp(uint16(mask))));
end
info = stat(temp);
if ~isempty(facts.gid) && info.gid ~= facts.gid
  status = system(sprintf('chgrp %d -- %s 2>/dev/null', facts.gid, shell_quoted(temp)));
  if status ~= 0
    mode = double(bitand(uint16(mode), bitcmp(uint16(56))));
  end
end
if bitand(info.mode, 511) ~= mode
  change(file, sprintf('chmod %o -- %s', mode, shell_quoted(temp)));
end


function change(file, command)
[status, output] = system([command ' 2>&1']);
if status ~= 0
  failed(file, sprintf('its permissions could not be set (%s)', strtrim(output)), 'choose a folder you may write to');
end


function text = shell_quoted(name)
text = ['''' strrep(name, '''', '''\''''') ''''];


function move_into_place(file, temp, target)
if exist('OCTAVE_VERSION', 'builtin')
  % rename is the system's atomic replacement; movefile would go through
  % a shell, which reads some names as patterns.
  [status, why] = rename(temp, target);
  ok = status == 0;
else
  [ok, why] = movefile(temp, target, 'f');
end
if ~ok
  failed(file, sprintf('the finished file could not take the place of the file there (%s)', why), ...
    'choose a folder you may write to, or remove that file');
end


function copy_to_device(file, temp, target)
id = fopen(temp, 'r');
bytes = fread(id, Inf, 'uint8=>uint8');
fclose(id);
delete(temp);
id = fopen(target, 'w');
if id < 0
  error('korvane:exportFile', 'korvane_export: cannot write %s; choose a folder you may write to.', file);
end
count = fwrite(id, bytes, 'uint8');
closed = fclose(id);
if count ~= numel(bytes) || closed ~= 0
  failed(file, sprintf('%s refused some of its %d bytes', target, numel(bytes)));
end


function refused(file, why)
error('korvane:exportFile', 'korvane_export: %s %s.', file, why);


function failed(file, why, remedy)
if nargin < 3
  remedy = 'free some space or choose another folder';
end
error('korvane:exportFailed', ...
  'korvane_export: could not write %s: %s. A file of that name that was there before is left as it was; %s, and export again.', ...
  file, why, remedy);
