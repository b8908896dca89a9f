function failed = run_octave_suite(default_module, fakes_folder)
  % Runs every Octave case against a copy of korvane.mex placed beside the
  % fake vendor library in a temporary folder. The module tested is
  % default_module unless the environment variable KORVANE_MEX names another.
  % Prints "N passed, M failed" last and returns M.
  global korvane_suite
  module = getenv('KORVANE_MEX');
  if isempty(module)
    module = default_module;
  end
  module = make_absolute_filename(module);
  fakes_folder = make_absolute_filename(fakes_folder);
  if ~isfile(module)
    error('suite:setup', 'no module at %s', module);
  end
  printf('korvane Octave suite: %s\n', module);

  folder = tempname();
  mkdir(folder);
  copyfile(module, fullfile(folder, 'korvane.mex'));
  korvane_suite = struct('folder', folder, 'fakes', fakes_folder, 'passed', 0, 'failed', 0);
  addpath(folder);
  use_library('complete');

  groups = {@test_messages, @test_banner, @test_outputs, @test_input_classes, ...
            @test_clear, @test_floating_point, @test_memory};
  for g = 1:numel(groups)
    printf('-- %s\n', func2str(groups{g}));
    try
      groups{g}();
    catch err
      % A group that breaks off counts as one more failed case.
      korvane_suite.failed += 1;
      printf('FAIL %s broke off: %s\n', func2str(groups{g}), err.message);
    end
  end

  clear korvane
  rmpath(folder);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
  failed = korvane_suite.failed;
  printf('%d passed, %d failed\n', korvane_suite.passed, korvane_suite.failed);
end
