function [windows, restarted, missing] = stitch(windows, latest, elapsed)
%STITCH  Adds the trace windows of one readout to those kept so far.
%   The module returns the latest (at most 512) complete trace windows of
%   2^22 ticks (52.4288 ms), oldest first. Window j of a measurement covers
%   ((j-1)*W, j*W]; at a readout with elapsed time t, floor(t/W) windows are
%   complete, and the readout holds the last of them. While fewer than 512
%   are returned they are all windows so far. With 512, the count comes from
%   the elapsed time (a float in the library: a count one off at a window
%   boundary is resolved by the windows both readouts hold, which agree to
%   the bit). Windows that no readout held, when readouts were more than
%   512 windows apart, are NaN and counted in missing.
%   restarted is true when the readout holds fewer windows than kept: the
%   measurement was started anew outside this layer.
persistent W traceLength
if isempty(W)   % asked once: this runs at every readout
  device = kv.device.facts();
  W = device.traceWindow;
  traceLength = device.traceLength;
end
held = size(latest, 1);
kept = size(windows, 1);
restarted = false;
missing = 0;
if held < traceLength
  total = held;
else
  estimate = floor(elapsed / W);
  total = estimate;
  for candidate = [estimate, estimate - 1, estimate + 1]
    overlap = max(candidate - held + 1, 1):min(kept, candidate);
    if candidate >= held && ~isempty(overlap) && ...
        same_windows(windows(overlap, :), latest(overlap - (candidate - held), :))
      total = candidate;
      break;
    end
  end
  total = max(total, held);
end
if total < kept
  restarted = true;
  windows = latest;
  return;
end
if total == kept
  return;   % nothing new: the windows kept stay as they are, not copied
end
firstHeld = total - held + 1;
if firstHeld > kept + 1
  missing = firstHeld - kept - 1;
  windows = [windows; NaN(missing, 2)];
end
windows = [windows; latest(max(kept + 1, firstHeld) - firstHeld + 1:held, :)];


function same = same_windows(a, b)
% Equal to the bit, NaN as NaN (isequaln for two arrays of one size, without
% its cost at every readout).
same = all(a(:) == b(:) | (isnan(a(:)) & isnan(b(:))));
