function write_file(files, contents)
%WRITE_FILE  Writes each content to its file, all or none: a text is
%   written as it is, a struct is saved as a .mat file of its fields (one
%   variable each). Everything goes to temporary files beside the targets
%   first and is read back; only when every file is whole do they replace
%   the targets, so a full disk or a failed write leaves the files that
%   were there before as they were. Raises korvane:exportFile when a file
%   cannot be opened, korvane:exportFailed naming the file and the reason
%   when it cannot be written whole.
if ischar(files)
  files = {files};
  contents = {contents};
end
temps = cell(size(files));
targets = cell(size(files));
regular = true(size(files));
try
  for k = 1:numel(files)
    [targets{k}, regular(k)] = export_target(files{k});
    if regular(k)
      temps{k} = export_temp_name(targets{k});
    else
      % A device or pipe cannot be replaced: the content is made and
      % checked in the temporary folder and then copied to it.
      temps{k} = [tempname() '.tmp'];
    end
    write_checked(files{k}, temps{k}, contents{k});
  end
  for k = 1:numel(files)
    if regular(k)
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


function [target, regular] = export_target(file)
% The file the name stands for, a link followed to the file it names, and
% whether that is a regular file (or none yet) rather than a device or pipe.
target = file;
regular = true;
present = false;
if exist('OCTAVE_VERSION', 'builtin')
  [resolved, status] = canonicalize_file_name(file);
  if status == 0
    target = resolved;
    present = true;
    [info, failed] = stat(target);
    regular = failed ~= 0 || S_ISREG(info.mode);
  end
else
  try
    handle = java.io.File(file);
    if handle.exists()
      target = char(handle.getCanonicalPath());
      present = true;
      regular = handle.isFile();
    end
  catch
    % Without Java the name is taken as it is.
    present = exist(file, 'file') == 2;
  end
end
if regular && present
  % Replacing a file needs only the folder's permission: a file its owner
  % made read-only is refused, as writing it in place would be.
  probe = fopen(target, 'a');
  if probe < 0
    error('korvane:exportFile', 'korvane_export: cannot write %s; choose a folder you may write to.', file);
  end
  fclose(probe);
end


function temp = export_temp_name(target)
% A hidden name beside the target, ending in the target's extension.
[folder, name, extension] = fileparts(target);
[~, token] = fileparts(tempname());
temp = fullfile(folder, ['.' name '.' token extension]);


function write_checked(file, temp, content)
if isstruct(content)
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
id = fopen(temp, 'w');
if id < 0
  error('korvane:exportFile', 'korvane_export: cannot write %s; choose a folder you may write to.', file);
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
  failed(file, sprintf('the finished file could not take its place (%s)', why));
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


function failed(file, why)
error('korvane:exportFailed', ...
  'korvane_export: could not write %s: %s. A file of that name that was there before is left as it was; free some space or choose another folder, and export again.', ...
  file, why);
