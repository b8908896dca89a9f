function plot_points(tau, G, sem, shown, colour)
%PLOT_POINTS  The points G(tau) where shown, with error bars of +-sem as one
%   line of vertical segments (NaN-separated; drawn the same on a log axis
%   in MATLAB and Octave).
if ~any(shown)
  return;
end
t = tau(shown);
y = G(shown);
errorBar = sem(shown);
bars = isfinite(errorBar);
if any(bars)
  xs = [t(bars) t(bars) nan(sum(bars), 1)]';
  ys = [y(bars) - errorBar(bars) y(bars) + errorBar(bars) nan(sum(bars), 1)]';
  plot(xs(:), ys(:), '-', 'color', 0.5 * colour + 0.5);
end
plot(t, y, '.', 'color', colour, 'markersize', 8);
