function varargout = korvane(varargin)
%KORVANE  A stand-in for the module that plays a sample with known segments,
%   for checks of the measurement layer's averaging: single mode, 0.5 s per
%   readout while running, 100 kHz with shot noise on channel 1 and
%   G = 1 + 0.5/(1 + tau/100 us). Started measurements are numbered; the
%   numbers in the global KORVANE_STUB_BURST get a burst of 300 kHz in
%   windows 5 to 7 and G amplitude 1.5 (an aggregate), those in
%   KORVANE_STUB_BRIGHT 5 % more light and amplitude 0.45. While the global
%   KORVANE_STUB_UNREADABLE is true, every readout fails as a device that
%   went away does.
%   For interrupts at chosen moments: the calls are numbered from 1 (again
%   after clear korvane), and each appends {number, command, elapsed after
%   it} to the global KORVANE_STUB_LOG ('read' for a readout, 'banner' for
%   the version line). While the global KORVANE_STUB_INTERRUPT is [n when],
%   call n raises the error stub:interrupt, as a Ctrl-C arriving then
%   would: before it does anything (when 0) or after (when 1).
global KORVANE_STUB_BURST KORVANE_STUB_BRIGHT KORVANE_STUB_UNREADABLE KORVANE_STUB_INTERRUPT KORVANE_STUB_LOG
persistent running elapsed started calls
if isempty(started)
  started = 0;
  running = false;
  elapsed = 0;
  calls = 0;
end
calls = calls + 1;
interruptAfter = false;
if numel(KORVANE_STUB_INTERRUPT) == 2 && KORVANE_STUB_INTERRUPT(1) == calls
  if KORVANE_STUB_INTERRUPT(2) == 0
    error('stub:interrupt', 'interrupted before call %d', calls);
  end
  interruptAfter = true;
end
if nargin == 0 && nargout == 0
  fprintf('\nstand-in module\n\n\tkorvane 0.0-stub: for checks of the measurement layer.\n\n');
  note_call(calls, 'banner', elapsed, interruptAfter);
  return;
end
if nargin >= 1
  switch varargin{1}
    case 'a'
      started = started + 1;
      running = true;
      elapsed = 0;
    case 'e'
      running = false;
    case 's'
      running = false;
      elapsed = 0;
  end
end
if nargout == 0
  note_call(calls, varargin{1}, elapsed, interruptAfter);
  return;
end
if isequal(KORVANE_STUB_UNREADABLE, true)
  error('Could not read the correlator state.');
end
if running
  elapsed = elapsed + 0.5;
end
W = 2^22 / 80e6;
lag = 1.5625e-9 * 2 .^ ((0:1119)' / 32);   % any rising axis does
amplitude = 0.5;
level = 100e3;
if any(KORVANE_STUB_BRIGHT == started)
  amplitude = 0.45;
  level = 105e3;
end
if any(KORVANE_STUB_BURST == started)
  amplitude = 1.5;
end
randn('state', started);   % each measurement its own noise, the same at every readout
G = 1 + amplitude ./ (1 + lag / 100e-6) + 0.01 * randn(1120, 1);
G(elapsed < lag + [lag(1); diff(lag)]) = 0;
windows = floor(elapsed / W);
rates = level + sqrt(level / W) * randn(2000, 1);
if any(KORVANE_STUB_BURST == started)
  rates(5:7) = 300e3;
end
trace = [rates(max(1, windows - 511):windows), NaN(min(windows, 512), 1)];
histogram = [zeros(2048, 1), NaN(2048, 1)];
histogram(1:2, 1) = [1; 1] * elapsed / 2e-6;
varargout = {G, trace, histogram, lag, elapsed};
varargout = varargout(1:nargout);
note_call(calls, 'read', elapsed, interruptAfter);


function note_call(number, command, elapsed, interruptAfter)
global KORVANE_STUB_LOG
if ~iscell(KORVANE_STUB_LOG)
  KORVANE_STUB_LOG = cell(0, 3);
end
KORVANE_STUB_LOG(end + 1, :) = {number, command, elapsed};
if interruptAfter
  error('stub:interrupt', 'interrupted after call %d', number);
end
