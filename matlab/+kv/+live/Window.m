classdef Window < handle
  %WINDOW  One window of korvane_live: its figure and controls, the options
  %   they show, the measurement it runs (a kv.measure.Session) and what it
  %   shows of it. The root's application data holds it under its key, for
  %   the callbacks; kv.live.window acts on it.
  properties
    figure = []
    opts = struct()           % the options the controls show
    controls = struct()       % the controls' handles by name
    session = []              % the measurement running or last run ([] before the first)
    running = false           % a start is in progress (from Start to the end of the measurement)
    closeRequested = false    % close the window once the measurement has stopped
    result = []               % the result so far, kept after the window closes
    saved = false             % the result was written to a file
    fit = []
    fitAt = -Inf              % the wall time of the latest fit (s since the start)
    fitMessage = ''
    message = ''              % a refusal or warning in words
    state = 'ready'
    wallElapsed = 0           % wall time since the start (s)
    timing = zeros(0, 3)      % the latest refreshes' seconds: readout, fit, drawing
  end
end
