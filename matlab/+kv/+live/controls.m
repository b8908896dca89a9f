function c = controls(fig, opts, key)
%CONTROLS  The controls of korvane_live and the readout in the left column
%   of fig, the list of runs along the foot of its panels and the status
%   lines below them, for the window whose state is the root's application
%   data key: using one calls kv.live.window('control', key, name). Every
%   position is in parts of the figure's size, so the window can be resized.
%   Returns their handles by name.
background = get(fig, 'color');
position = get(fig, 'position');
fontSize = 10 + (position(3) >= 1200);   % the labels of a small window fit beside their boxes
button = @(label, name, position) uicontrol(fig, 'style', 'pushbutton', 'string', label, ...
  'units', 'normalized', 'position', position, 'fontsize', fontSize + 1, 'tag', name, ...
  'callback', @(h, e) kv.live.window('control', key, name));
c.start = button('Start', 'start', [0.01 0.94 0.092 0.045]);
c.stop = button('Stop', 'stop', [0.108 0.94 0.092 0.045]);
c.save = button('Save ...', 'save', [0.01 0.888 0.19 0.04]);
set(c.stop, 'enable', 'off');
device = kv.device.facts();
% name, label, style, choices, what the box takes (its tooltip)
entries = {
  'mode',      'mode',          'popupmenu', {device.modes.name}, 'the correlator''s mode'
  'kind',      'kind',          'popupmenu', {device.kinds.name}, 'auto- or cross-correlation'
  'binTime',   'bin time (us)', 'edit', '', 'the photon counting histogram''s bin time in microseconds, 0.1 to 819.1875'
  'duration',  'duration (s)',  'edit', '', 'seconds to measure; empty: until Stop'
  'segments',  'segments',      'edit', '', 'equal runs of the correlator a measurement is split into; empty: the default'
  'runs',      'runs',          'edit', '', 'measurements of the duration one after another, each saved as a numbered file'
  'runFile',   'run files',     'edit', '', 'the file each run is saved as, numbered: korvane_run.csv gives korvane_run_001.csv, ...'
  'settings',  'start text',    'edit', '', 'the virtual correlator''s Settings text (the hardware needs none)'
  'fit',       'fit model',     'popupmenu', {'none', '3D', '2D', '3D+T', '2D+T', '3D+3D', 'anomalous 3D'}, 'a model of korvane_fit, refitted every 2 s'
  'fitColumn', 'fit column',    'popupmenu', {' '}, 'the column fitted and read out'
  'lagFrom',   'lags from (s)', 'edit', '', 'the shortest lag plotted and fitted, in seconds'
  'lagTo',     'lags to (s)',   'edit', '', 'the longest lag plotted and fitted, in seconds; empty: the longest measured'
};
y = 0.835;
for k = 1:size(entries, 1)
  [name, label, style, choices, tip] = entries{k, :};
  uicontrol(fig, 'style', 'text', 'string', label, 'units', 'normalized', 'position', [0.01 y 0.089 0.038], ...
    'horizontalalignment', 'left', 'backgroundcolor', background, 'fontsize', fontSize, 'tooltipstring', tip);
  c.(name) = uicontrol(fig, 'style', style, 'string', choices, 'units', 'normalized', ...
    'position', [0.1 y 0.1 0.04], 'backgroundcolor', [1 1 1], 'fontsize', fontSize, ...
    'horizontalalignment', 'left', 'tag', name, 'tooltipstring', tip, ...
    'callback', @(h, e) kv.live.window('control', key, name));
  y = y - 0.049;
end
models = get(c.fit, 'string');
if ~any(strcmpi(models, opts.fit))
  models{end + 1} = opts.fit;
  set(c.fit, 'string', models);
end

% The readout under them: G(0) - 1, N and the count rates, fit or no fit.
c.readout = zeros(1, 5);
for k = 1:numel(c.readout)
  c.readout(k) = uicontrol(fig, 'style', 'text', 'string', '', 'units', 'normalized', ...
    'position', [0.01 0.245 - 0.034 * (k - 1) 0.19 0.032], 'horizontalalignment', 'left', ...
    'backgroundcolor', background, 'fontsize', fontSize, 'fontname', 'Courier', 'tag', sprintf('readout%d', k));
end
% The runs: ticked ones make the average.
c.runList = uitable(fig, 'units', 'normalized', 'position', [0.215 0.07 0.775 0.18], 'fontsize', fontSize - 1, ...
  'columnname', {'use', 'run', 's', 'kHz', 'G(0)-1', 'N', 'fit', 'file'}, ...
  'columnformat', {'logical', 'numeric', 'numeric', 'char', 'char', 'char', 'char', 'char'}, ...
  'columneditable', [true false false false false false false false], 'rowname', [], 'data', cell(0, 8), ...
  'tag', 'runList', 'celleditcallback', @(h, e) kv.live.window('control', key, 'runList'));
c.status = uicontrol(fig, 'style', 'text', 'string', 'ready', 'units', 'normalized', ...
  'position', [0.01 0.034 0.98 0.032], 'horizontalalignment', 'left', 'backgroundcolor', background, ...
  'fontsize', fontSize, 'tag', 'status');
c.message = uicontrol(fig, 'style', 'text', 'string', '', 'units', 'normalized', ...
  'position', [0.01 0.002 0.98 0.032], 'horizontalalignment', 'left', 'backgroundcolor', background, ...
  'foregroundcolor', [0 0 0], 'fontsize', fontSize, 'tag', 'message');
kv.live.show_options(c, opts);
