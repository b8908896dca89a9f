function info = memo_read(info, text)
%MEMO_READ  What korvane_export wrote about the measurement, from a
%   text (or lines) that holds its memo (see kv.formats.memo_write); everything else
%   passes unread. One search of the whole text for each item, so a file of
%   many comment lines costs no more than one of few.
if iscell(text)
  text = sprintf('%s\n', text{:});
end
options = {'tokens', 'lineanchors', 'dotexceptnewline'};
device = kv.device.facts();
% Beside the correlator's kinds, korvane_correlate's 'pie'.
words = regexp(text, sprintf('korvane (%s) (%s), (\\d+) segments, (\\d+) kept', strjoin({device.modes.name}, '|'), ...
  strjoin([{device.kinds.name} {'pie'}], '|')), options{:});
if ~isempty(words)
  info.mode = words{end}{1};
  info.kind = words{end}{2};
end
words = regexp(text, 'started (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d), ([-+.0-9eE]+) s, bin time ([-+.0-9eEnaN]+) s', options{:});
if ~isempty(words)
  info.started = words{end}{1};
  info.elapsed = str2double(words{end}{2});
  info.binTime = str2double(words{end}{3});
end
words = regexp(text, '(?:^|[#"][ \t]*|; )settings (.*?)("|;|$)', options{:});
if ~isempty(words) && ~isfield(info, 'settings')
  info.settings = kv.formats.unescaped(strtrim(words{1}{1}));
end
words = regexp(text, '(korvane \S+, library [^;"\n]*)', options{:});
if ~isempty(words)
  info.module = kv.formats.unescaped(strtrim(words{end}{1}));
end
words = regexp(text, 'count rate \[kHz\]: ([-+.0-9eEnaN]+), ([-+.0-9eEnaN]+)', options{:});
if ~isempty(words)
  info.countRate = 1000 * [str2double(words{end}{1}) str2double(words{end}{2})];
end
words = regexp(text, '(?:^|[#"][ \t]*|; )components: (.*?)("|;|$)', options{:});
if ~isempty(words)
  names = strsplit(kv.formats.unescaped(strtrim(words{end}{1})), ', ');
  info.components = cellfun(@kv.formats.unescaped, names, 'UniformOutput', false);
end
number = '([-+.0-9eEnaN]+)';
words = regexp(text, sprintf('component shares: %s, %s, %s, %s', number, number, number, number), options{:});
if ~isempty(words)
  info.share = reshape(str2double(words{end}), 2, 2);
end
if ~isempty(strfind(text, 'partial: the measurement was interrupted'))
  info.partial = true;
end
