function [value, first, last] = start_text(text, key)
%START_TEXT  One setting of the virtual correlator's start text.
%   [VALUE, FIRST, LAST] = START_TEXT(TEXT, KEY) reads TEXT as the virtual
%   correlator does: words separated by blanks, each of the form key=value,
%   where a stretch in double quotes belongs to its word, blanks and all,
%   and loses its quotes. VALUE is what follows the first '=' of the first
%   word whose key is KEY ('' when nothing follows), or [] when no word has
%   that key. TEXT(FIRST:LAST) is where the value lies in TEXT, quotes
%   included (LAST = FIRST - 1 for an empty value). Whether the value is
%   allowed is the correlator's to say; this only finds it.
value = [];
first = [];
last = [];
if ~ischar(text) || isempty(text)
  return;
end
text = text(:)';
quote = text == '"';
% Inside quotes: after an odd number of quotes, the quote itself aside.
quoted = mod(cumsum(quote) - quote, 2) == 1;
inWord = ~isspace(text) | quoted;
starts = find(inWord & ~[false inWord(1:end - 1)]);
ends = find(inWord & ~[inWord(2:end) false]);
for w = 1:numel(starts)
  where = starts(w):ends(w);
  kept = where(~quote(where));    % the word's characters without its quotes
  eq = find(text(kept) == '=', 1);
  if isempty(eq) || eq == 1 || ~strcmp(text(kept(1:eq - 1)), key)
    continue;
  end
  value = text(kept(eq + 1:end));
  if isempty(value)
    value = '';
  end
  first = kept(eq) + 1;
  last = ends(w);
  return;
end
