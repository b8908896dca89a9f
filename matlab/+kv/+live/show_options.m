function show_options(c, opts)
%SHOW_OPTIONS  Shows the options opts of korvane_live in its controls c.
set(c.mode, 'value', find(strcmp(get(c.mode, 'string'), opts.Mode), 1));
set(c.kind, 'value', find(strcmp(get(c.kind, 'string'), opts.Kind), 1));
set(c.binTime, 'string', sprintf('%.6g', opts.BinTime * 1e6));
if isempty(opts.Duration)
  set(c.duration, 'string', '');
else
  set(c.duration, 'string', sprintf('%g', opts.Duration));
end
if isempty(opts.Segments)
  set(c.segments, 'string', '');
else
  set(c.segments, 'string', sprintf('%d', opts.Segments));
end
set(c.settings, 'string', opts.Settings);
set(c.fit, 'value', find(strcmpi(get(c.fit, 'string'), opts.Fit), 1));
