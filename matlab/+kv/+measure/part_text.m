function text = part_text(part)
%PART_TEXT  The start-text words of one part: part(1) the time into
%   the file where it begins (NaN: not a file), part(2) its duration, both
%   in seconds, written so they read back to the same double.
text = '';
if ~isnan(part(1))
  text = sprintf(' start=%.17g', part(1));
end
text = [text sprintf(' duration=%.17g', part(2))];
