function about = path_facts(name)
%PATH_FACTS  The type, owner and permission bits of name itself (a link
%   is not followed): known (false when nothing is there), regular,
%   folder, uid and mode (the permission bits).
about = struct('known', false, 'regular', false, 'folder', false, 'uid', -1, 'mode', 0);
if exist('lstat', 'builtin') == 5
  [info, err] = lstat(name);
  if err == 0
    about = struct('known', true, 'regular', S_ISREG(info.mode), 'folder', S_ISDIR(info.mode), ...
      'uid', info.uid, 'mode', bitand(info.mode, 4095));
  end
  return;
end
% MATLAB has no lstat: the system's stat tells (type, owner, octal mode).
[status, text] = system(['stat -c ''%F|%u|%a'' -- ' shell_word(name) ' 2>/dev/null']);
parts = regexp(strtrim(text), '^([^|]*)\|(\d+)\|([0-7]+)$', 'tokens', 'once');
if status == 0 && ~isempty(parts)
  about = struct('known', true, 'regular', any(strcmp(parts{1}, {'regular file', 'regular empty file'})), ...
    'folder', strcmp(parts{1}, 'directory'), 'uid', str2double(parts{2}), 'mode', base2dec(parts{3}, 8));
end


function word = shell_word(text)
word = ['''' strrep(text, '''', '''\''''') ''''];
