function test_floating_point()
  % A library that leaves the floating-point unit disturbed (exceptions
  % unmasked, rounding toward zero) must not change Octave's own arithmetic
  % after any call: the module resets the unit after the library.
  % name, script, call, message ('' when it returns)
  steps = {
    'mode selection',        {},                   @() korvane('d'),         ''
    'cross start',           {},                   @() korvane('c', 2e-6),   ''
    'five outputs',          {},                   @() call_korvane(5),      ''
    'stop',                  {},                   @() korvane('E'),         ''
    'failed initialisation', {'initializeResult', 0}, @() korvane('q'),      'korvane: Could not initialize the correlator.'
    'failed readout',        {'updateResult', 0},  @() call_korvane(1, 's'), 'korvane: Could not read the correlator state.'
    'clear with a mode set', {},                   @() korvane('s'),         ''
  };
  fresh_module();
  fakectl('set', 'disturbFpu', 1);
  for row = 1:rows(steps)
    [name, script, body, message] = steps{row, :};
    run_case(['floating point: ' name], @() arithmetic_survives(name, script, body, message));
  end
  clear korvane
end

function arithmetic_survives(name, script, body, message)
  fakectl('reset');
  fakectl('set', 'disturbFpu', 1);
  for s = 1:2:numel(script)
    fakectl('set', script{s}, script{s + 1});
  end
  if isempty(message)
    body();
  else
    expect_raises(body, message, name);
  end
  if strcmp(name, 'clear with a mode set')
    clear korvane
    expect_equal(call_log(), {'Initialize(65)', 'Free'}, 'the clear freed the correlator');
  end
  one = 1;
  ten = 10;
  zero = 0;
  % 1/10 rounds up to nearest; toward zero it would end in ...9.
  expect_equal(num2hex(one / ten), '3fb999999999999a', 'rounding of 1/10');
  % With division by zero unmasked this would trap instead.
  expect_equal(one / zero, Inf, '1/0');
end
