function test_memory()
  % 200,000 five-output calls in one process keep the resident size within
  % 2 MB: no output leaks host memory (Octave's empty matrices own a block
  % that must be freed before data is attached).
  run_case('memory: 200,000 five-output calls', @five_output_calls_do_not_grow);
end

function five_output_calls_do_not_grow()
  fresh_module();
  script_distinct_readout(512);
  fakectl('set', 'writeFirstReadoutOnly', 1);
  korvane('s');
  korvane('a');
  for i = 1:20000  % warm-up: Octave's own caches settle
    [c, t, h, l, s] = korvane();
  end
  before = resident_kb();
  for i = 1:200000
    [c, t, h, l, s] = korvane();
  end
  after = resident_kb();
  expect_equal(size(t), [512 2], 'outputs of the last call');
  printf('   resident size %d kB before, %d kB after (%+d kB)\n', before, after, after - before);
  expect_true(after - before <= 2048, sprintf('grew by %d kB', after - before));
  clear korvane
end

function kb = resident_kb()
  status = fileread('/proc/self/status');
  kb = str2double(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
end
