function show_options(c, opts)
%SHOW_OPTIONS  Shows the options opts of korvane_live in its controls c.
set(c.mode, 'value', find(strcmp(get(c.mode, 'string'), opts.mode), 1));
set(c.kind, 'value', find(strcmp(get(c.kind, 'string'), opts.kind), 1));
set(c.binTime, 'string', sprintf('%.6g', opts.binTime * 1e6));
if isempty(opts.duration)
  set(c.duration, 'string', '');
else
  set(c.duration, 'string', sprintf('%g', opts.duration));
end
if isempty(opts.segments)
  set(c.segments, 'string', '');
else
  set(c.segments, 'string', sprintf('%d', opts.segments));
end
set(c.settings, 'string', opts.settings);
set(c.fit, 'value', find(strcmpi(get(c.fit, 'string'), opts.fit), 1));
