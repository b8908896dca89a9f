function info = export_read_memo(info, lines)
%EXPORT_READ_MEMO  What korvane_export wrote about the measurement, from
%   lines that hold its memo (see export_memo); other lines pass unread.
for p = 1:numel(lines)
  line = lines{p};
  words = regexp(line, 'korvane (single|dual|quad) (auto|cross), (\d+) segments, (\d+) kept', 'tokens', 'once');
  if ~isempty(words)
    info.mode = words{1};
    info.kind = words{2};
  end
  words = regexp(line, 'started (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d), ([-+.0-9eE]+) s, bin time ([-+.0-9eEnaN]+) s', 'tokens', 'once');
  if ~isempty(words)
    info.started = words{1};
    info.elapsed = str2double(words{2});
    info.binTime = str2double(words{3});
  end
  words = regexp(line, '(?:^|[#"]\s*|; )settings (.*?)("|;|$)', 'tokens', 'once');
  if ~isempty(words) && ~isfield(info, 'settings')
    info.settings = strtrim(words{1});
  end
  words = regexp(line, '(korvane \S+, library [^;"]*)', 'tokens', 'once');
  if ~isempty(words)
    info.module = strtrim(words{1});
  end
  if ~isempty(strfind(line, 'partial: the measurement was interrupted'))
    info.partial = true;
  end
end
