function korvane_start(varargin)
%KORVANE_START  Start a measurement to read while it runs, for live scripts.
%
%   korvane_start
%   korvane_start(Name, Value, ...)
%
%   Sets the correlator up and starts a measurement that runs until
%   korvane_stop. Read it with r = korvane_read() as often as you like: each
%   readout returns the result struct of korvane_measure for the measurement
%   so far, and its trace holds every window since the start. Read at least
%   every 26.8 s (the correlator keeps the latest 512 windows of 52.4288 ms):
%   windows no readout held are NaN, with the warning korvane:traceGap.
%
%   OPTIONS: 'Mode', 'Kind', 'BinTime', 'Settings', 'Progress' and
%   'Restart', checked as korvane_measure checks them before anything is
%   sent. A live measurement is one segment: 'Segments' and 'Reject' belong
%   to korvane_measure. A seed in Settings is passed on as it is. When the
%   virtual correlator refuses the Settings text, the first korvane_read
%   raises korvane:startRefused with its reason, as korvane_measure does.
%
%   ONE AT A TIME  While a measurement of korvane_start runs, another
%   korvane_start or a korvane_measure is refused (korvane:alreadyRunning):
%   stop it with korvane_stop first, or pass 'Restart', true, which stops
%   it, keeps its result in the variable korvane_partial of the base
%   workspace and says so in the warning korvane:restart.
%
%   CLEARED MODULE  clear korvane, clear mex or clear all while it runs
%   releases the correlator, which ends the measurement. The next
%   korvane_read or korvane_stop says so (warning korvane:moduleCleared)
%   and returns the last successful readout, marked partial (r.partial),
%   also kept in the variable korvane_partial.
%
%   EXAMPLE
%
%     korvane_start('Mode', 'dual', 'BinTime', 2e-6);
%     for k = 1:20
%       pause(1);
%       r = korvane_read();
%       semilogx(r.tau, r.G); drawnow;
%     end
%     r = korvane_stop();
%
%   See also KORVANE_READ, KORVANE_STOP, KORVANE_MEASURE.
opts = kv.measure.options('korvane_start', varargin, {'Mode', 'Kind', 'BinTime', 'Settings', 'Progress', 'Restart'});
kv.device.claim('korvane_start', opts.restart);
s = kv.measure.Session('korvane_start', opts);
s.start_segment(1);
