function text = seed(settings, segment)
%SEED  The settings text of one segment of a measurement.
%   A seed=S in the settings becomes seed=S+segment-1 (modulo 2^64) for
%   segment number segment: the first segment keeps S, so a one-segment
%   measurement repeats a plain korvane(...) run with the same text, and the
%   others are independent draws that a later run with the same S repeats.
%   A text without a seed is returned as it is. The sum is done on the
%   decimal digits: seeds reach 2^64-1, beyond what a double holds exactly.
text = settings;
[seed, first, last] = kv.device.start_text(settings, 'seed');
if isempty(seed) || any(seed < '0' | seed > '9')
  return;
end
digits = seed - '0';
digits = add_digits(digits, number_digits(segment - 1));
limit = '18446744073709551616';   % 2^64
if numel(digits) > numel(limit) || (numel(digits) == numel(limit) && compare_digits(digits, limit - '0') >= 0)
  digits = subtract_digits(digits, limit - '0');
end
text = [settings(1:first - 1) char(digits + '0') settings(last + 1:end)];


function d = number_digits(n)
d = sprintf('%d', n) - '0';


function c = add_digits(a, b)
n = max(numel(a), numel(b)) + 1;
a = [zeros(1, n - numel(a)) a];
b = [zeros(1, n - numel(b)) b];
c = a + b;
for p = n:-1:2
  if c(p) > 9
    c(p) = c(p) - 10;
    c(p - 1) = c(p - 1) + 1;
  end
end
c = strip_zeros(c);


function c = subtract_digits(a, b)
% a - b for a >= b.
b = [zeros(1, numel(a) - numel(b)) b];
c = a - b;
for p = numel(c):-1:2
  if c(p) < 0
    c(p) = c(p) + 10;
    c(p - 1) = c(p - 1) - 1;
  end
end
c = strip_zeros(c);


function s = compare_digits(a, b)
% Sign of a - b for equally long digit rows.
k = find(a ~= b, 1);
if isempty(k)
  s = 0;
else
  s = sign(a(k) - b(k));
end


function d = strip_zeros(d)
k = find(d ~= 0, 1);
if isempty(k)
  d = 0;
else
  d = d(k:end);
end
