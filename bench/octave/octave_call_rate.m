function octave_call_rate(module, fakes_folder, calls_per_round, rounds)
  % Calls per second of a five-output korvane call beside minimal_five, a
  % MEX that returns the same five shapes filled with memset, in one Octave
  % process, in interleaved rounds. The fake library keeps the data of its
  % first readout, so a readout costs next to nothing and the figure
  % measures the module. Prints both rates (median of the rounds) and the
  % median of the rounds' ratios: short rounds side by side keep a machine
  % busy with other work from tilting the ratio.
  if nargin < 3
    calls_per_round = 5000;
  end
  if nargin < 4
    rounds = 41;
  end
  env_module = getenv('KORVANE_MEX');
  if ~isempty(env_module)
    module = env_module;
  end
  folder = tempname();
  mkdir(folder);
  copyfile(module, fullfile(folder, 'korvane.mex'));
  copyfile(fullfile(fakes_folder, 'complete', 'Flex02-01DC.dll'), folder);
  addpath(folder);

  fakectl('reset');
  fakectl('set', 'traceLength', 512);
  fakectl('set', 'writeScalar', 1);
  fakectl('set', 'scalar', 1.5);
  fakectl('set', 'denomFirst', ones(1248, 1));
  fakectl('set', 'denomSecond', ones(1248, 1));
  fakectl('set', 'writeFirstReadoutOnly', 1);
  korvane('s');
  korvane('a');

  rate_module = zeros(rounds, 1);
  rate_minimal = zeros(rounds, 1);
  time_calls(@minimal_five, calls_per_round);  % warm-up of both
  time_calls(@korvane, calls_per_round);
  for r = 1:rounds
    % Alternate which goes first, so neither always follows the other.
    if mod(r, 2)
      rate_minimal(r) = time_calls(@minimal_five, calls_per_round);
      rate_module(r) = time_calls(@korvane, calls_per_round);
    else
      rate_module(r) = time_calls(@korvane, calls_per_round);
      rate_minimal(r) = time_calls(@minimal_five, calls_per_round);
    end
  end
  [~, trace] = korvane();
  if ~isequal(size(trace), [512 2])
    error('bench:setup', 'korvane returned a %dx%d trace', rows(trace), columns(trace));
  end

  clear korvane
  rmpath(folder);
  confirm_recursive_rmdir(false, 'local');
  rmdir(folder, 's');

  minimal = median(rate_minimal);
  measured = median(rate_module);
  ratios = sort(rate_module ./ rate_minimal);
  quartiles = ratios(max(1, round([0.25 0.75] * rounds)));
  printf('five-output calls in Octave %s, %d rounds of %d calls, median:\n', ...
         OCTAVE_VERSION(), rounds, calls_per_round);
  printf('  minimal_five  %8.0f calls/s  (%.2f us per call)\n', minimal, 1e6 / minimal);
  printf('  korvane       %8.0f calls/s  (%.2f us per call)\n', measured, 1e6 / measured);
  printf('  ratio korvane / minimal_five: %.3f, median of the rounds (quartiles %.3f to %.3f; goal 0.85 or better)\n', ...
         median(ratios), quartiles(1), quartiles(2));
end

function rate = time_calls(mex_function, count)
  start = tic();
  for i = 1:count
    [c, t, h, l, s] = mex_function();
  end
  rate = count / toc(start);
end
