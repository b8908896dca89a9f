function check_name(file)
%CHECK_NAME  Refuses a photon file's name that the replay's settings text
%   cannot hold: it gives the file in double quotes.
if any(file == '"')
  error('korvane:badFile', 'korvane_correlate: the file name ''%s'' holds a double quote; rename the file.', file);
end
