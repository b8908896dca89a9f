function test_clear()
  % 'clear korvane' runs the exit handler, which frees the correlator only
  % when a mode is set, then unloads the library; Octave then unloads the
  % module, and the next call starts with a fresh state.
  % name, script, steps before the clear, library loaded, _USBFree expected
  cases = {
    'mode set',                    {},                      {{'s', 2e-6}},            true,  true
    'mode set by a start',         {},                      {{'c', 2e-6}},            true,  true
    'library loaded, no mode',     {},                      {{'start', 2e-6}},        true,  false
    'mode lost by a failed init',  {'initializeResult', 0}, {{'s', 2e-6}, {'d'}},     true,  false
    'banner only',                 {},                      {},                       false, false
  };
  for row = 1:rows(cases)
    [name, script, steps, loaded, frees] = cases{row, :};
    run_case(['clear: ' name], @() clear_unloads(script, steps, loaded, frees));
  end
end

function clear_unloads(script, steps, loaded, frees)
  fresh_module();
  evalc('korvane');  % maps the module without touching the library
  for s = 1:2:numel(script)
    fakectl('set', script{s}, script{s + 1});
  end
  for s = 1:numel(steps)
    try
      korvane(steps{s}{:});
    catch
      % A failed initialisation is one of the steps.
    end
  end
  expect_true(mapped_in_process('korvane.mex'), 'the module is mapped before the clear');
  expect_equal(mapped_in_process('Flex02-01DC.dll'), loaded, 'the library is mapped before the clear');
  unloads = fakectl('get', 'libraryUnloads');
  fakectl('reset');

  clear korvane

  if frees
    expect_equal(call_log(), {'Free'}, 'calls of the clear');
  else
    expect_equal(call_log(), cell(1, 0), 'calls of the clear');
  end
  expect_equal(fakectl('get', 'libraryUnloads') - unloads, double(loaded), 'library unloads');
  expect_true(~mapped_in_process('Flex02-01DC.dll'), 'the library is gone from the process');
  expect_true(~mapped_in_process('korvane.mex'), 'the module is gone from the process');

  % Fresh state: no mode, and the first bin time again.
  expect_raises(@() call_korvane(1), 'korvane: The correlator is not initialized.', 'readout after the clear');
  fakectl('clearlog');
  korvane('a');
  expect_equal(call_log(), {'Initialize(65)', 'Stop', 'Start(0,80,1,-)'}, 'first command after the clear');
end
