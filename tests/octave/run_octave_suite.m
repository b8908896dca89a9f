function failed = run_octave_suite(default_module, fakes_folder, only_group)
  % Runs every Octave case against a copy of korvane.mex placed beside the
  % fake vendor library in a temporary folder. The module tested is
  % default_module unless the environment variable KORVANE_MEX names another.
  % With only_group (a group's name) runs that group alone. Prints
  % "N passed, M failed" last and returns M.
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

  % Groups that may leave this process unable to go on (a trapping
  % floating-point unit) run in a process of their own.
  groups = {'test_messages', 'test_banner', 'test_outputs', 'test_input_classes', ...
            'test_clear', 'test_floating_point', 'test_memory'};
  isolated = {'test_floating_point'};
  if nargin >= 3
    groups = {only_group};
    isolated = {};
  else
    printf('korvane Octave suite: %s\n', module);
  end

  folder = tempname();
  mkdir(folder);
  copyfile(module, fullfile(folder, 'korvane.mex'));
  korvane_suite = struct('folder', folder, 'fakes', fakes_folder, 'passed', 0, 'failed', 0);
  addpath(folder);
  use_library('complete');

  for g = 1:numel(groups)
    printf('-- %s\n', groups{g});
    if any(strcmp(groups{g}, isolated))
      run_in_own_process(groups{g}, module, fakes_folder);
      continue;
    end
    try
      feval(groups{g});
    catch err
      % A group that breaks off counts as one more failed case.
      korvane_suite.failed += 1;
      printf('FAIL %s broke off: %s\n', groups{g}, err.message);
    end
  end

  clear korvane
  rmpath(folder);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');
  failed = korvane_suite.failed;
  printf('%d passed, %d failed\n', korvane_suite.passed, korvane_suite.failed);
end

function run_in_own_process(group, module, fakes_folder)
  global korvane_suite
  octave = fullfile(OCTAVE_HOME(), 'bin', 'octave-cli');
  suite_folder = fileparts(mfilename('fullpath'));
  control_folder = fileparts(which('fakectl'));
  % A trapping unit makes Octave warn in an endless loop: the time limit
  % ends it, and uniq keeps the flood of warnings short.
  command = sprintf(['timeout -s KILL 30 "%s" -q -f --path "%s" --path "%s" ' ...
                     '--eval "exit(run_octave_suite(''%s'', ''%s'', ''%s'') > 0)" 2>&1 | uniq | head -n 100'], ...
                    octave, suite_folder, control_folder, module, fakes_folder, group);
  [~, output] = system(command);
  lines = strsplit(output, "\n");
  counts = [];
  for l = 1:numel(lines)
    found = regexp(lines{l}, '^(\d+) passed, (\d+) failed$', 'tokens', 'once');
    if ~isempty(found)
      counts = str2double(found);
    elseif strncmp(lines{l}, 'FAIL', 4) || strncmp(lines{l}, '   ', 3)
      printf('%s\n', lines{l});
    end
  end
  if isempty(counts)
    korvane_suite.failed += 1;
    printf('FAIL %s did not finish; its last words:\n%s\n', group, strjoin(lines(max(1, end - 5):end), "\n"));
  else
    korvane_suite.passed += counts(1);
    korvane_suite.failed += counts(2);
  end
end
