function read_benchmark(distFolder, reads, rates)
%READ_BENCHMARK  What a korvane_read costs beside the korvane call it makes.
%   Starts a measurement with korvane_start on the virtual correlator's
%   constant source at each count rate of rates (Hz a detector; default 1e6,
%   1e7 and 1.5e7) on the wall clock, lets it run 2 s (the trace then
%   holds tens of windows), and at 1e7 once more 28 s (the correlator then
%   returns all 512 windows it keeps, as it does from 26.8 s on, and the
%   readout finds where they join those read before), and times, in one
%   loop, reads times: korvane_read, the bare five-output korvane
%   call, and the two parts of korvane_read, the session's readout
%   (kv.measure.Session's read_segment: the module read, the trace stitched, the
%   segment made) and kv.result.build of that segment. Prints each one's
%   median and 90th percentile in microseconds, and korvane_read over
%   korvane. The device publishes its data every 2 ms, and a readout at
%   the measurement time of the last one reuses that one's work: the last
%   column gives korvane_read over the reads whose data were new since the
%   read before (and how many of the reads they were); the readout and its
%   result, timed right after korvane_read, find its measurement time.
%   Then korvane_read alone, reads times one after another: every read,
%   those with new data and those at the time of the read before.
if nargin < 2 || isempty(reads)
  reads = 2000;
end
if nargin < 3 || isempty(rates)
  rates = [1e6 1e7 1.5e7];
end
folder = layer_folder(distFolder);   % the layer's tests' installed copy
fprintf('korvane_read beside korvane, Octave %s, %d reads a rate, us (median / 90th percentile)\n', ...
  version(), reads);
fprintf('%-16s %-16s %-16s %-8s %-16s %-16s %-16s %-16s\n', 'rate (Hz), run', 'korvane_read', 'korvane', 'ratio', ...
  'readout', 'its result', 'built anew', 'new data');
runs = [rates(:), repmat(2, numel(rates), 1); 1e7, 28];
alone = cell(size(runs, 1), 1);
for run = 1:size(runs, 1)
  rate = runs(run, 1);
  korvane_start('Settings', sprintf('source=constant rate=%g seed=1', rate), 'Progress', false);
  for second = 1:runs(run, 2)
    pause(1);
    korvane_read();   % the windows of the wait read in time: none left out
  end
  s = kv.measure.session('get');
  t = zeros(reads, 5);
  fresh = false(reads, 1);   % the korvane_read whose data are new since the one before
  last = -1;
  for k = 1:reads
    began = tic;
    r = korvane_read();
    t(k, 1) = toc(began);
    fresh(k) = r.elapsed ~= last;
    last = r.elapsed;
    began = tic;
    [G, trace, histogram, lag, elapsed] = korvane; %#ok<ASGLU>
    t(k, 2) = toc(began);
    began = tic;
    [segment, rates] = s.read_segment();
    t(k, 3) = toc(began);
    began = tic;
    r = s.run_result(segment, rates); %#ok<NASGU>
    t(k, 4) = toc(began);
    began = tic;
    r = kv.result.build(s, segment, false, false); %#ok<NASGU>
    t(k, 5) = toc(began);
  end
  % korvane_read alone, as a script reads that reads as fast as it can.
  back = zeros(reads, 1);
  renewedAlone = false(reads, 1);
  for k = 1:reads
    began = tic;
    r = korvane_read();
    back(k) = toc(began);
    renewedAlone(k) = r.elapsed ~= last;
    last = r.elapsed;
  end
  back = back * 1e6;
  alone{run} = {sort(back), sort(back(renewedAlone)), sort(back(~renewedAlone))};
  korvane_stop();
  t = t * 1e6;
  renewed = sort(t(fresh, 1));
  t = sort(t, 1);
  p90 = t(ceil(0.9 * reads), :);
  middle = median(t, 1);
  fprintf('%-16s %-16s %-16s %-8.1f %-16s %-16s %-16s %-16s\n', sprintf('%.3g, %g s', rate, runs(run, 2)), spread(middle(1), p90(1)), ...
    spread(middle(2), p90(2)), middle(1) / middle(2), spread(middle(3), p90(3)), spread(middle(4), p90(4)), ...
    spread(middle(5), p90(5)), quantiles(renewed));
end
fprintf(['korvane_read alone, %d reads one after another (a script that reads as fast as it can), us ' ...
  '(median / 90th percentile, and how many reads):\n'], reads);
fprintf('%-16s %-22s %-22s %-22s\n', 'rate (Hz), run', 'every read', 'new data', 'same time as the last');
for run = 1:size(runs, 1)
  cells = cellfun(@quantiles, alone{run}, 'UniformOutput', false);
  fprintf('%-16s %-22s %-22s %-22s\n', sprintf('%.3g, %g s', runs(run, 1), runs(run, 2)), cells{:});
end
clear korvane
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');


function text = spread(middle, p90)
text = sprintf('%.1f / %.1f', middle, p90);


function text = quantiles(sorted)
% Median / 90th percentile of sorted times, and how many.
text = '(0)';
if ~isempty(sorted)
  text = sprintf('%s (%d)', spread(median(sorted), sorted(ceil(0.9 * numel(sorted)))), numel(sorted));
end
