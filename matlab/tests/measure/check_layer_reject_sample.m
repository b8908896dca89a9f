function failures = check_layer_reject_sample(distFolder)
%CHECK_LAYER_REJECT_SAMPLE  Reject on clean samples of few molecules of the
%   virtual correlator: their trace windows are skewed with a long tail (a
%   molecule that stays long in the focus), which is no burst. 100
%   segments of 0.5 s each; at most 1 may be left out. These seeds are
%   ones where a bound of 6 robust deviations alone left out 5 or 6
%   (study_reject runs many more, with bursts put in; the stand-in module's
%   check shows a burst caught).
failures = 0;
folder = layer_folder(distFolder);
warning('off', 'korvane:segmentRejected');
cases = {0.01, 3; 0.1, 1; 0.3, 4};
for p = 1:size(cases, 1)
  text = sprintf('N=%g clock=virtual step=0.5 seed=%d', cases{p, 1}, 1000 * cases{p, 2});
  r = korvane_measure(50, 'Segments', 100, 'Reject', true, 'Settings', text, 'Progress', false);
  failures = expect(failures, numel(r.valid) == 100 && sum(~r.valid) <= 1, ...
    sprintf('clean sample, N = %g: %d of 100 segments left out', cases{p, 1}, sum(~r.valid)));
end
warning('on', 'korvane:segmentRejected');
drop_layer_folder(folder);
fprintf('%d failed\n', failures);
