function fig = new_figure()
%NEW_FIGURE  A new figure, drawn invisibly with the gnuplot toolkit in Octave
%   without a display (where the interactive toolkits cannot draw).
if exist('OCTAVE_VERSION', 'builtin') ~= 0 && ~have_window_system()
  warning('off', 'Octave:gnuplot-graphics');
  warning('off', 'print:nogs');
  graphics_toolkit('gnuplot');
  fig = figure('visible', 'off', 'position', [0 0 1100 650]);
else
  fig = figure('position', [100 100 1100 650]);
end
