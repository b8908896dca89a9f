function id = user_id()
%USER_ID  This process's effective user id (-1 where none can be found):
%   it names the private folder of the message files and tells this user's
%   files from another's. Asked once a session.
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
