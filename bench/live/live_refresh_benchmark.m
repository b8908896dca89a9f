function live_refresh_benchmark(distFolder)
%LIVE_REFRESH_BENCHMARK  How long a refresh of korvane_live's window takes
%   in each mode, beside drawing the same panels anew. Runs in Octave with
%   the qt toolkit (under xvfb-run on a machine without a screen), on the
%   virtual correlator with a virtual clock, 12 s of measurement a mode with
%   a 3D fit. Prints, per mode, the medians, 95th percentiles and maxima of
%   a refresh's readout (korvane_read), its fit (at most every 2 s), its
%   drawing (korvane_plot's fast path, the status line and drawnow) and the
%   whole refresh, the refreshes per second, and the same panels drawn anew
%   (korvane_plot into a new figure, then drawnow) for the last readout.
folder = layer_folder(distFolder);   % the layer's tests' installed copy
fprintf('korvane_live refresh, Octave %s, %s toolkit, ms (median / 95th percentile / max)\n', ...
  version(), 'qt');
fprintf('%-7s %-20s %-20s %-20s %-20s %-10s %-20s\n', 'mode', 'readout', 'fit', 'drawing', ...
  'whole refresh', 'per s', 'drawn anew');
for mode = {'single', 'dual', 'quad'}
  app = korvane_live('Mode', mode{1}, 'Duration', 12, 'Fit', '3D', ...
    'Settings', 'clock=virtual step=0.25 seed=1');
  started = tic;
  app.start();
  wall = toc(started);
  st = getappdata(0, sprintf('korvane_live_%d', getappdata(0, 'korvane_live_count')));
  timing = st.timing(2:end, :) * 1000;   % the first refresh lays out the panels
  whole = sum(timing, 2);
  r = app.result();
  close(app.figure);
  anew = zeros(5, 1);
  for k = 1:numel(anew)
    drawing = tic;
    fig = korvane_plot(r, 'Column', 'all', 'Panels', {'correlation', 'residuals', 'trace', 'histogram'});
    drawnow;
    anew(k) = toc(drawing) * 1000;
    close(fig);
  end
  fits = timing(timing(:, 2) > 0.5, 2);
  fprintf('%-7s %-20s %-20s %-20s %-20s %-10.1f %-20s\n', mode{1}, spread(timing(:, 1)), spread(fits), ...
    spread(timing(:, 3)), spread(whole), size(st.timing, 1) / wall, spread(anew));
end
clear korvane
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');


function text = spread(values)
values = sort(values(:));
if isempty(values)
  text = '-';
  return;
end
text = sprintf('%.1f / %.1f / %.1f', median(values), values(max(1, ceil(0.95 * numel(values)))), values(end));
