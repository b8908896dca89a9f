function r = combine(runs, current, settings)
%COMBINE  The result of korvane_live's measurement in segments: runs
%   holds the stopped results of the complete segments (each one run of
%   korvane_start), current the latest readout of the running one ([] for
%   none), settings the start text asked for. As korvane_measure averages:
%   G is the mean of the complete segments (the running one counts only
%   while none is complete), Gsem their standard error of the mean (NaN
%   with fewer than two), the trace every window of every segment one after
%   another, the histogram and the count rates those of the segments in G.
parts = runs;
if ~isempty(current)
  parts{end + 1} = current;
end
if numel(parts) == 1
  r = parts{1};
  r.settings = settings;
  return;
end
inG = true(1, numel(parts));
if ~isempty(current) && ~isempty(runs)
  inG(end) = false;
end
kept = find(inG);
stack = zeros([size(parts{1}.G) numel(kept)]);
for k = 1:numel(kept)
  stack(:, :, k) = parts{kept(k)}.G;
end
r = parts{end};
r.G = mean(stack, 3);
r.Gsem = NaN(size(r.G));
if numel(kept) >= 2
  r.Gsem = std(stack, 0, 3) / sqrt(numel(kept));
end
time = zeros(0, 1);
rate = zeros(0, 2);
offset = 0;
segments = [];
for k = 1:numel(parts)
  time = [time; offset + parts{k}.trace.time]; %#ok<AGROW>
  rate = [rate; parts{k}.trace.rate]; %#ok<AGROW>
  offset = offset + parts{k}.elapsed;
  segment = parts{k}.segments(1);
  segment.trace.time = time(end - numel(parts{k}.trace.time) + 1:end);
  segments = [segments segment]; %#ok<AGROW>
end
r.trace.time = time;
r.trace.rate = rate;
r.elapsed = offset;
counts = zeros(size(parts{1}.histogram.counts));
weights = zeros(1, numel(kept));
rates = zeros(numel(kept), 2);
for k = 1:numel(kept)
  counts = counts + parts{kept(k)}.histogram.counts;
  weights(k) = parts{kept(k)}.elapsed;
  rates(k, :) = parts{kept(k)}.countRate;
end
r.histogram.counts = counts;
r.countRate = (weights * rates) / max(sum(weights), eps);
r.segments = segments;
r.valid = inG;
r.settings = settings;
r.started = parts{1}.started;
