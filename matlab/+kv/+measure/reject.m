function valid = reject(segments)
%REJECT  The segments free of bursts and of count-rate departures.
%   Per channel with data, over the trace windows of all segments together:
%   the median m and a robust standard deviation sd = 1.4826 x the median
%   absolute deviation, but at least the shot noise of one window,
%   sqrt(m/W) for windows of W = 52.4288 ms. A segment with a window above
%   m + max(6 sd, 2.5 d99) holds a burst (an aggregate through the focus),
%   d99 being how far the 99th percentile of the windows lies above m. The
%   windows of a sample of few molecules are skewed, with a long tail (a
%   molecule that stays long in the focus): 6 sd alone left out 2 to 4 %
%   of a clean sample's segments at N = 0.01 to 1. The tail's own
%   percentile follows that tail, and is as 2.3 sd for normal windows, so
%   for many molecules the bound stays 6 sd; bursts in up to about 1 % of
%   the windows do not move it. Then the segments' mean rates: with their
%   median M and robust deviation SD (at least sd / sqrt(windows per
%   segment)), a segment more than 6 SD from M has departed from the others
%   (bleaching, drift, a changed focus). Either leaves the segment out; a
%   warning names each one and why.
threshold = 6;
device = kv.device.facts();
W = device.traceWindow;
count = numel(segments);
valid = true(1, count);
reasons = cell(1, count);
for c = 1:2
  rates = zeros(0, 1);
  for k = 1:count
    rates = [rates; segments(k).trace.rate(:, c)]; %#ok<AGROW>
  end
  rates = rates(~isnan(rates));
  if isempty(rates)
    continue;
  end
  m = median(rates);
  sd = max(1.4826 * median(abs(rates - m)), sqrt(max(m, 0) / W));
  ordered = sort(rates);
  tail = ordered(ceil(0.99 * numel(ordered))) - m;
  bound = m + max(threshold * sd, 2.5 * tail);
  means = NaN(1, count);
  windows = zeros(1, count);
  for k = 1:count
    own = segments(k).trace.rate(:, c);
    own = own(~isnan(own));
    windows(k) = numel(own);
    if ~isempty(own)
      means(k) = mean(own);
      if max(own) > bound
        valid(k) = false;
        reasons{k} = sprintf('a burst in channel %d (%.1f kHz against a median of %.1f kHz)', ...
          c, max(own) / 1000, m / 1000);
      end
    end
  end
  seen = ~isnan(means);
  if sum(seen) >= 3
    M = median(means(seen));
    SD = max(1.4826 * median(abs(means(seen) - M)), sd / sqrt(median(windows(seen))));
    for k = find(seen & abs(means - M) > threshold * SD)
      if valid(k)
        valid(k) = false;
        reasons{k} = sprintf('its channel %d rate %.1f kHz departs from the others'' %.1f kHz', ...
          c, means(k) / 1000, M / 1000);
      end
    end
  end
end
for k = find(~valid)
  warning('korvane:segmentRejected', 'Segment %d of %d left out of G: %s.', k, count, reasons{k});
end
if count > 0 && ~any(valid)
  warning('korvane:allRejected', ...
    'Every segment was left out, so G is NaN; measure again, or pass Reject=false to average them all.');
end
