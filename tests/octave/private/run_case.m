function run_case(name, body)
  % One case: passes when body returns, fails with the reason it raised.
  global korvane_suite
  try
    body();
    korvane_suite.passed += 1;
  catch err
    korvane_suite.failed += 1;
    printf('FAIL %s: %s\n', name, err.message);
  end
end
