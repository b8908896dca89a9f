function valid = reject(segments, binTime)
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
%   for many molecules the bound stays 6 sd. Bursts in more than about 1 %
%   of the windows would make the 99th percentile their own height; so d99
%   is checked against the tail the body of the windows implies, the 90th
%   percentile extrapolated along an exponential tail from the 75th, e99 =
%   d90 + (d90 - d75) ln(10) / ln(2.5) (2.8 sd for normal windows, d99 / e99
%   at most 1.8 on clean samples of N = 0.01 to 100): a d99 above 2.2 e99
%   is the bursts', and e99 stands for it. With binTime given, the time
%   after a segment's last complete window (up to 52 ms of every segment)
%   is looked at too: its photons are the histogram's (which counts every
%   bin) less the windows', its bound the window's with sd and the tail
%   scaled by sqrt(W / its length). Then the segments' mean rates: with their
%   median M and robust deviation SD (at least sd / sqrt(windows per
%   segment)), a segment more than 6 SD from M has departed from the others
%   (bleaching, drift, a changed focus). Either leaves the segment out; a
%   warning names each one and why.
if nargin < 2
  binTime = [];
end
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
  above = @(p) ordered(ceil(p * numel(ordered))) - m;
  tail = above(0.99);
  body = above(0.90) + (above(0.90) - above(0.75)) * log(10) / log(2.5);
  if tail > 2.2 * body && body > 0
    tail = body;
  end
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
    [rest, span] = rest_rate(segments(k), c, W, binTime);
    if valid(k) && span > 0 && rest > m + max(threshold * sd, 2.5 * tail) * sqrt(W / span)
      valid(k) = false;
      reasons{k} = sprintf(['a burst in channel %d in the last %.1f ms (%.1f kHz against a median ' ...
        'of %.1f kHz)'], c, 1000 * span, rest / 1000, m / 1000);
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

function [rate, span] = rest_rate(segment, c, W, binTime)
% The count rate of channel c after the segment's last complete trace
% window, over the span of time there: the histogram's photons (it counts
% every bin of the segment) less the complete windows'. span 0 where that
% cannot be told: no bin time, a histogram that does not count the
% segment's time or whose last entry (2047 photons or more in a bin) is
% taken, a window not read, or fewer photons than the windows hold.
rate = NaN;
span = 0;
if isempty(binTime) || ~isfield(segment, 'histogram') || ~isequal(size(segment.histogram), [2048 2]) || ...
    ~isfield(segment, 'elapsed')
  return;
end
counts = double(segment.histogram(:, c));
windows = segment.trace.rate(:, c);
rest = double(segment.elapsed) - numel(windows) * W;
if ~all(isfinite(counts)) || counts(end) > 0 || any(isnan(windows)) || rest <= binTime || ...
    abs(sum(counts) * binTime - double(segment.elapsed)) > max(2 * binTime, 1e-6 * segment.elapsed)
  return;
end
photons = (0:2047) * counts - sum(windows) * W;
if photons < 0
  return;
end
rate = photons / rest;
span = rest;
