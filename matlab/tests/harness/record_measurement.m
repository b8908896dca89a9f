function record_measurement(path, seconds, sample, seed)
%RECORD_MEASUREMENT  A recording of a quad-mode korvane_measure of the
%   virtual correlator's sample (its settings text), seconds long on the
%   virtual clock, written by the correlator itself (record=path) after the
%   file a run before left there is removed. seed: 5 unless given.
if nargin < 4
  seed = 5;
end
if exist(path, 'file')
  delete(path);
end
korvane_measure(seconds, 'Mode', 'quad', 'Segments', 1, 'Progress', false, 'Settings', ...
  [sprintf('seed=%d clock=virtual step=0.5 ', seed) sample ' record="' path '"']);
