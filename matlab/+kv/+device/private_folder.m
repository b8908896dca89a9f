function why = private_folder(folder, uid)
%PRIVATE_FOLDER  Makes folder a folder only user uid can use: made with
%   mode 0700 when missing, closed to others again when it was opened up.
%   why is '' when it is such a folder, else what stands in the way.
about = kv.device.path_facts(folder);
if ~about.known
  % mkdir -m makes it closed from the first moment; -p its parents (~/.cache).
  [status, text] = system(['mkdir -p -m 700 -- ' shell_word(folder) ' 2>&1']);
  about = kv.device.path_facts(folder);
  if status ~= 0 || ~about.known
    why = sprintf('''%s'' cannot be made: %s', folder, strtrim(text));
    return;
  end
end
if ~about.folder
  why = sprintf('''%s'' is not a folder but a link or a file', folder);
  return;
end
if about.uid ~= uid
  why = sprintf('''%s'' belongs to user %d, not to you (user %d)', folder, about.uid, uid);
  return;
end
if bitand(about.mode, 63) ~= 0
  [status, text] = system(['chmod 700 -- ' shell_word(folder) ' 2>&1']);
  if status ~= 0
    why = sprintf('''%s'' is open to others and cannot be closed: %s', folder, strtrim(text));
    return;
  end
end
why = '';


function word = shell_word(text)
word = ['''' strrep(text, '''', '''\''''') ''''];
