function c = controls(fig, opts, key)
%CONTROLS  The controls of korvane_live in the left column of fig and
%   the status lines along its foot, for the window whose state is the
%   root's application data key: using one calls kv.live.window('control',
%   key, name). Returns their handles by name.
background = get(fig, 'color');
column = @(y, h) [0.012 y 0.178 h];
button = @(label, name, position) uicontrol(fig, 'style', 'pushbutton', 'string', label, ...
  'units', 'normalized', 'position', position, 'fontsize', 11, 'tag', name, ...
  'callback', @(h, e) kv.live.window('control', key, name));
c.start = button('Start', 'start', [0.012 0.925 0.086 0.05]);
c.stop = button('Stop', 'stop', [0.104 0.925 0.086 0.05]);
c.save = button('Save ...', 'save', [0.012 0.865 0.178 0.045]);
set(c.stop, 'enable', 'off');
device = kv.device.facts();
entries = {
  'mode',     'mode',                               'popupmenu', {device.modes.name}
  'kind',     'kind',                               'popupmenu', {device.kinds.name}
  'binTime',  'histogram bin time (us)',            'edit',      ''
  'duration', 'duration (s; empty: until Stop)',    'edit',      ''
  'segments', 'segments (empty: the default)', 'edit',  ''
  'settings', 'start text (virtual correlator)',    'edit',      ''
  'fit',      'fit model',                          'popupmenu', {'none', '3D', '2D', '3D+T', '2D+T', '3D+3D', 'anomalous 3D'}
};
y = 0.80;
for k = 1:size(entries, 1)
  [name, label, style, choices] = entries{k, :};
  uicontrol(fig, 'style', 'text', 'string', label, 'units', 'normalized', 'position', column(y, 0.03), ...
    'horizontalalignment', 'left', 'backgroundcolor', background, 'fontsize', 10);
  c.(name) = uicontrol(fig, 'style', style, 'string', choices, 'units', 'normalized', ...
    'position', column(y - 0.04, 0.04), 'backgroundcolor', [1 1 1], 'fontsize', 10, ...
    'horizontalalignment', 'left', 'tag', name, 'callback', @(h, e) kv.live.window('control', key, name));
  y = y - 0.08;
end
models = get(c.fit, 'string');
if ~any(strcmpi(models, opts.fit))
  models{end + 1} = opts.fit;
  set(c.fit, 'string', models);
end
c.status = uicontrol(fig, 'style', 'text', 'string', 'ready', 'units', 'normalized', ...
  'position', [0.012 0.04 0.976 0.03], 'horizontalalignment', 'left', 'backgroundcolor', background, ...
  'fontsize', 10, 'tag', 'status');
c.message = uicontrol(fig, 'style', 'text', 'string', '', 'units', 'normalized', ...
  'position', [0.012 0.005 0.976 0.03], 'horizontalalignment', 'left', 'backgroundcolor', background, ...
  'foregroundcolor', [0.7 0 0], 'fontsize', 10, 'tag', 'message');
kv.live.show_options(c, opts);
