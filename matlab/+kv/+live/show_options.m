function show_options(c, opts, except)
%SHOW_OPTIONS  Shows the options opts of korvane_live in its controls c,
%   but for the boxes named in the cell except (those hold an entry that
%   was refused, left as typed so that the user sees it and corrects it).
if nargin < 3
  except = {};
end
show = @(name) ~any(strcmp(except, name));
set(c.mode, 'value', find(strcmp(get(c.mode, 'string'), opts.mode), 1));
set(c.kind, 'value', find(strcmp(get(c.kind, 'string'), opts.kind), 1));
if show('binTime')
  set(c.binTime, 'string', sprintf('%.6g', opts.binTime * 1e6));
end
if show('duration')
  set(c.duration, 'string', number_text(opts.duration, '%g'));
end
if show('segments')
  set(c.segments, 'string', number_text(opts.segments, '%d'));
end
if show('runs')
  set(c.runs, 'string', sprintf('%d', opts.runs));
end
if show('runFile')
  set(c.runFile, 'string', opts.runFile);
end
if show('settings')
  set(c.settings, 'string', opts.settings);
end
set(c.fit, 'value', find(strcmpi(get(c.fit, 'string'), opts.fit), 1));
columns = kv.result.column_labels(opts.mode, opts.kind);
set(c.fitColumn, 'string', columns, 'value', kv.live.column_index(opts.fitColumn, columns));
if show('lagFrom')
  set(c.lagFrom, 'string', sprintf('%g', opts.lagRange(1)));
end
if show('lagTo')
  last = opts.lagRange(2);
  if isinf(last)
    last = [];
  end
  set(c.lagTo, 'string', number_text(last, '%g'));
end
for name = {'binTime', 'duration', 'segments', 'runs', 'runFile', 'settings', 'lagFrom', 'lagTo'}
  colour = [1 1 1];
  if ~show(name{1})
    colour = [1 0.85 0.85];   % a refused entry, until it is corrected
  end
  set(c.(name{1}), 'backgroundcolor', colour);
end


function text = number_text(value, format)
text = '';
if ~isempty(value)
  text = sprintf(format, value);
end
