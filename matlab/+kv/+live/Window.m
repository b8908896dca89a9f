classdef Window < handle
  %WINDOW  One window of korvane_live: its figure and controls, the options
  %   they show, the measurement it runs (a kv.measure.Session), the runs
  %   measured and what it shows of them. The root's application data holds
  %   it under its key, for the callbacks; kv.live.window acts on it.
  properties
    figure = []
    opts = struct()           % the options the controls show
    controls = struct()       % the controls' handles by name
    refused = {}              % the boxes that hold an entry they refused, as typed
    refusals = struct()       % why, by box
    session = []              % the run measuring ([] between runs and before the first)
    running = false           % a start is in progress (from Start to the end of its last run)
    stopAsked = false         % Stop was pressed or the window closed: no further run
    closeRequested = false    % close the window once the measurement has stopped
    runs = struct('result', {}, 'fit', {}, 'use', {}, 'file', {})   % the runs of the latest start
    runNumber = 0             % the run measuring, of opts.runs
    result = []               % the result shown (a run, or the average of the runs ticked), kept after the window closes
    saved = false             % the result was written to a file
    fit = []
    fitAt = -Inf              % the wall time of the latest fit (s since the start)
    fitMessage = ''
    message = ''              % what the message line says
    messageKind = 'info'      % 'info', 'warning' or 'error': its colour
    state = 'ready'
    wallElapsed = 0           % wall time since the start of the run (s)
    styled = []               % the panels' axes the window has set its fonts and legends on
    timing = zeros(0, 3)      % the latest refreshes' seconds: readout, fit, drawing
  end
end
