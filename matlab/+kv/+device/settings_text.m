function text = settings_text(words, given)
%SETTINGS_TEXT  The virtual correlator's start text of the settings words
%   (an n x 2 cell of keys and values, in order) followed by the text
%   given (the user's own Settings, '' for none). A value that is empty or
%   holds a blank stands in double quotes, as the correlator reads it; a
%   value cannot hold a double quote (the correlator's quotes take none).
text = '';
for k = 1:size(words, 1)
  value = words{k, 2};
  if isempty(value) || any(isspace(value))
    value = ['"' value '"'];
  end
  text = [text ' ' words{k, 1} '=' value]; %#ok<AGROW>
end
if nargin > 1 && ~isempty(given)
  text = [text ' ' given];
end
text = strtrim(text);
