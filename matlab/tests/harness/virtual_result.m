function r = virtual_result(settings, segments, duration, kind)
%VIRTUAL_RESULT  korvane_measure on the virtual correlator's virtual clock:
%   segments runs of duration seconds each, the sample and seed in
%   settings; kind 'auto' (single mode, ch1xch1) or 'cross' (dual mode,
%   ch1xch2 and ch2xch1). Each readout advances the clock by a whole
%   segment, or by an equal part of it under 25 s, so that the correlator's
%   512 trace windows (26.8 s) hold every window between two readouts.
step = duration / ceil(duration / 25);
text = sprintf('%s clock=virtual step=%.15g', settings, step);
mode = 'single';
if strcmp(kind, 'cross')
  mode = 'dual';
end
r = korvane_measure(segments * duration, 'Settings', text, 'Segments', segments, ...
  'Mode', mode, 'Kind', kind, 'BinTime', 10e-6, 'Progress', false);
