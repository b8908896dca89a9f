function test_outputs()
  % All five outputs in each mode against the fake's data and golden rows
  % of the lag axis.
  % name, calls before the readout, columns, lags, lags per stage,
  % last lag (s), only the first channel carries data
  modes = {
    'single, auto start',          {'s', 'a'},           1, 1120, 32,  858.99, true
    'single, never started',       {'s'},                1, 1120, 32,  858.99, true
    'single, cross start',         {'c'},                1, 1120, 32,  858.99, false
    'single after a cross start',  {'c', 's'},           1, 1120, 32,  858.99, false
    'dual, auto start',            {'d', 'a'},           2, 624,  16, 6871.95, false
    'quad, cross start',           {'q', 'C'},           4, 288,   8,  429.50, false
    'quad, then single auto',      {'q', 'c', 's', 'A'}, 1, 1120, 32,  858.99, true
  };
  for row = 1:rows(modes)
    [name, calls, columns, lags, per_stage, last_lag, single_channel] = modes{row, :};
    run_case(['outputs: ' name], ...
             @() five_outputs(calls, columns, lags, per_stage, last_lag, single_channel));
  end

  for count = 1:4
    run_case(sprintf('outputs: %d requested', count), @() fewer_outputs(count));
  end
  run_case('outputs: empty trace, unwritten scalar', @empty_trace_and_unwritten_scalar);
end

function five_outputs(calls, columns, lags, per_stage, last_lag, single_channel)
  fresh_module();
  raw = script_distinct_readout(300);
  for c = 1:numel(calls)
    korvane(calls{c});
  end
  fakectl('clearlog');
  [correlation, trace, histogram, lag_axis, scalar] = korvane();
  expect_equal(call_log(), {'Update'}, 'one readout for all five');

  % Correlation: lag i of column c is raw entry (c-1)*lags + i; the weight
  % belongs to the lag alone; zero and NaN products pass through.
  k = reshape(1:lags * columns, lags, columns);
  weight = repmat(raw.lagWeight(1:lags), 1, columns);
  product = raw.denomFirst(k) .* raw.denomSecond(k);
  expected = product;
  divided = product ~= 0 & ~isnan(product);
  quotient = (raw.numerator(k) .* weight) ./ product;
  expected(divided) = quotient(divided);
  expect_equal(correlation, expected, 'correlation');
  expect_equal(1 / correlation(1, 1), -Inf, 'sign of a zero product');

  n = raw.traceLength;
  rate = 19.073486328125;
  first_trace = double(single(raw.traceFirst(1:n))) * rate;
  if single_channel
    expect_no_data(trace(:, 2), 'trace column 2');
    expect_no_data(histogram(:, 2), 'histogram column 2');
    expected_trace = [first_trace, NaN(n, 1)];
    expected_histogram = [raw.histogramFirst, NaN(2048, 1)];
  else
    expected_trace = [first_trace, double(single(raw.traceSecond(1:n))) * rate];
    expected_histogram = [raw.histogramFirst, raw.histogramSecond];
  end
  expect_equal(trace, expected_trace, 'trace');
  expect_equal(trace(1, 1), 9.5367431640625, 'trace value 0.5');
  expect_equal(histogram, expected_histogram, 'histogram');

  expect_equal(size(lag_axis), [lags 1], 'lag axis size');
  [golden_rows, golden_bits] = golden_lag_rows(lags);
  expect_equal(typecast(lag_axis(golden_rows), 'uint64'), golden_bits, 'golden rows of the lag axis');
  expect_true(all(diff(lag_axis) > 0), 'the lag axis rises');
  expect_equal(lag_axis(1), 1.5625e-9, 'first lag');
  expect_equal(lag_axis(2), 2 * lag_axis(1), 'second lag');
  expect_true(abs(lag_axis(2 * per_stage) - 2 * per_stage * 1.5625e-9) < 1e-21, 'end of the first block');
  expect_true(abs(lag_axis(2 * per_stage + 1) - lag_axis(2 * per_stage) - 3.125e-9) < 1e-21, 'first step of stage 1');
  expect_true(abs(lag_axis(end) - last_lag) < 0.005, sprintf('last lag %.4f s', lag_axis(end)));

  expect_equal(scalar, double(single(0.1)), 'scalar');
end

function expect_no_data(column, what)
  % The NaN with the sign bit set: the single-precision NaN widened.
  expect_true(all(typecast(column, 'uint64') == 0xFFF8000000000000), [what ' is the no-data NaN']);
end

function [rows, bits] = golden_lag_rows(lags)
  % Chosen rows of each mode's axis (1-based) with their bit patterns: the
  % first two, the end of the first block, the first rows of stage 1, the
  % middle, the first row of the last stage and the last row.
  switch lags
    case 1120
      rows = [1 2 64 65 96 561 1089 1120]';
      bits = [0x3E1AD7F29ABCAF48 0x3E2AD7F29ABCAF48 0x3E7AD7F29ABCAF42 0x3E7BAEB22F9294BC ...
              0x3E8AD7F29ABCAF41 0x3F748D55BE78762E 0x407BAEB22F9294BB 0x408AD7F29ABCAF41]';
    case 624
      rows = [1 2 32 33 48 313 609 624]';
      bits = [0x3E1AD7F29ABCAF48 0x3E2AD7F29ABCAF48 0x3E6AD7F29ABCAF43 0x3E6C8571C4687A38 ...
              0x3E7AD7F29ABCAF42 0x3F84F8B588E368EB 0x40AC8571C4687A36 0x40BAD7F29ABCAF41]';
    case 288
      rows = [1 2 16 17 24 145 281 288]';
      bits = [0x3E1AD7F29ABCAF48 0x3E2AD7F29ABCAF48 0x3E5AD7F29ABCAF46 0x3E5E32F0EE14452F ...
              0x3E6AD7F29ABCAF44 0x3F5E32F0EE14452D 0x406E32F0EE14452D 0x407AD7F29ABCAF44]';
  end
  bits = uint64(bits);
end

function fewer_outputs(count)
  fresh_module();
  script_distinct_readout(10);
  korvane('d');
  fakectl('clearlog');
  outputs = call_korvane(count);
  sizes = {[624 2], [10 2], [2048 2], [624 1]};
  for slot = 1:count
    expect_equal(size(outputs{slot}), sizes{slot}, sprintf('size of output %d', slot));
  end
  expect_equal(call_log(), {'Update'}, 'one readout');
end

function empty_trace_and_unwritten_scalar()
  fresh_module();
  script_distinct_readout(0);
  fakectl('set', 'writeScalar', 0);
  korvane('s');
  [~, trace, histogram, ~, scalar] = korvane();
  expect_equal(trace, zeros(0, 2), 'trace');
  expect_equal(size(histogram), [2048 2], 'histogram size');
  expect_equal(scalar, 0, 'scalar');
end
