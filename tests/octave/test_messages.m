function test_messages()
  % Every path that raises, with the message as the user sees it, each on a
  % fresh module; afterwards the same module must still work: the error left
  % it through Octave's real unwinding.
  not_loaded = 'korvane: Could not load the Flex02-01D/C USB interface.';
  missing = 'korvane: Could not load all USB interface functions.';
  bin_time = 'korvane: Invalid histogram bin time: valid range 100ns to 819.19us.';
  no_init = 'korvane: Could not initialize the correlator.';
  unknown = 'korvane: The command was not recognized.';
  not_initialized = 'korvane: The correlator is not initialized.';
  no_readout = 'korvane: Could not read the correlator state.';

  % name, library, script to set first, calls before the failing one,
  % outputs, inputs, message
  cases = {
    'six outputs',                   'complete', {}, {}, 6, {}, 'korvane: Too many output values specified.'
    'six outputs with inputs',       'complete', {}, {}, 6, {'a'}, 'korvane: Too many output values specified.'
    'four inputs',                   'complete', {}, {}, 0, {'a', 1e-6, 'x', 4}, 'korvane: Too many input arguments specified.'
    'four inputs, no library',       'none', {}, {}, 0, {'a', 1e-6, 'x', 4}, not_loaded
    'no library',                    'none', {}, {}, 0, {'a'}, not_loaded
    'no library, readout',           'none', {}, {}, 1, {}, not_loaded
    'no _USBInitialize',             'no_USBInitialize', {}, {}, 0, {'a'}, missing
    'no _USBStart',                  'no_USBStart', {}, {}, 0, {'a'}, missing
    'no _USBUpdateRawdata',          'no_USBUpdateRawdata', {}, {}, 0, {'a'}, missing
    'no _USBStop',                   'no_USBStop', {}, {}, 0, {'a'}, missing
    'no _USBFree',                   'no_USBFree', {}, {}, 0, {'a'}, missing
    'bin time 1 s',                  'complete', {}, {}, 0, {'a', 1}, bin_time
    'bin time 90 ns',                'complete', {}, {}, 0, {'a', 90e-9}, bin_time
    'bin time 819.2 us',             'complete', {}, {}, 0, {'a', 819.2e-6}, bin_time
    'bin time with a text',          'complete', {}, {}, 5, {'a', -1, 'seed=1'}, bin_time
    'initialisation result 0',       'complete', {'initializeResult', 0}, {}, 0, {'s'}, no_init
    'initialisation result 2',       'complete', {'initializeResult', 2}, {}, 0, {'a'}, no_init
    'initialisation low byte 0',     'complete', {'initializeResult', 256}, {}, 0, {'d'}, no_init
    'unknown command',               'complete', {}, {}, 0, {'x'}, unknown
    'unknown command, outputs',      'complete', {}, {}, 5, {'x', 1e-6, 'text'}, unknown
    'readout on a fresh module',     'complete', {}, {}, 1, {}, not_initialized
    'readout after failed init',     'complete', {'initializeResult', 0}, {{'q'}}, 5, {}, not_initialized
    'readout result 0',              'complete', {'updateResult', 0}, {{'s'}}, 1, {}, no_readout
    'readout low byte 0',            'complete', {'updateResult', 512}, {{'s'}}, 3, {}, no_readout
    'trace longer than 512',         'complete', {'traceLength', 513}, {{'s'}}, 2, {}, no_readout
  };
  for row = 1:rows(cases)
    [name, library, script, before, output_count, inputs, message] = cases{row, :};
    run_case(['message: ' name], @() raises_then_recovers(library, script, before, output_count, inputs, message));
  end

  % Results of the library count by their low byte only.
  results = {
    'initializeResult', 257, true
    'initializeResult', 1 + 65536, true
    'updateResult', 256 + 7, true
    'updateResult', 65536, false
  };
  for row = 1:rows(results)
    [field, value, succeeds] = results{row, :};
    run_case(sprintf('low byte: %s = %d', field, value), ...
             @() low_byte_decides(field, value, succeeds));
  end
end

function raises_then_recovers(library, script, before, output_count, inputs, message)
  fresh_module();
  use_library(library);
  for s = 1:2:numel(script)
    fakectl('set', script{s}, script{s + 1});
  end
  for b = 1:numel(before)
    try
      call_korvane(0, before{b}{:});
    catch
      % The setup call may fail by design (a failed initialisation).
    end
  end
  expect_raises(@() call_korvane(output_count, inputs{:}), message, 'the call');

  % The library comes back without a clear: a load that failed is retried.
  use_library('complete');
  fakectl('reset');
  call_korvane(0, 's');
  outputs = call_korvane(5);
  expect_equal(size(outputs{1}), [1120 1], 'correlation after recovering');
end

function low_byte_decides(field, value, succeeds)
  fresh_module();
  fakectl('set', field, value);
  body = @() call_korvane(1, 's');
  if succeeds
    body();
  elseif strcmp(field, 'updateResult')
    expect_raises(body, 'korvane: Could not read the correlator state.', 'readout');
  else
    expect_raises(body, 'korvane: Could not initialize the correlator.', 'initialisation');
  end
end
