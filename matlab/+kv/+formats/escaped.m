function text = escaped(text, others)
%ESCAPED  A text (a file name, a settings text) made safe for one line of
%   an export's header: every control character (a newline, a tab, ...)
%   and each of the characters others as \xHH, and a backslash that would
%   begin such an escape as \x5C, so that kv.formats.unescaped gives it
%   back. Any other backslash stays, so a Windows path reads the same as
%   ever.
if nargin < 2
  others = '';
end
special = text < 32 | text == 127 | ismember(text, others);
special(strfind(text, '\x')) = true;
if ~any(special)
  return;
end
parts = num2cell(text);
parts(special) = arrayfun(@(c) sprintf('\\x%02X', double(c)), text(special), 'UniformOutput', false);
text = [parts{:}];
