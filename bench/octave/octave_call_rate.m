function octave_call_rate(module, fakes_folder, calls_per_round, rounds)
  % Calls per second of a five-output korvane call in single mode beside
  % three minimal MEX files returning the same five shapes: minimal_five
  % (memset, the host's own cost of such a call), minimal_multiply (the
  % module's memory work with a multiplication where the normalisation
  % divides) and minimal_divide (the module's memory work and its 1120
  % divisions: the limit of korvane's work). All run in one Octave process,
  % in interleaved rounds whose order rotates. The fake library keeps the
  % data of its first readout, so a readout costs next to nothing and the
  % figure measures the module. Prints each rate (median of the rounds) and
  % korvane's ratio to each baseline (median of the rounds' ratios): short
  % rounds side by side keep a machine busy with other work from tilting it.
  %
  % KORVANE_MEX names another korvane.mex to measure; KORVANE_MEX_COMPARE
  % names a second one (an earlier build, say) measured in the same rounds.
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
  modules = {module};
  compare = getenv('KORVANE_MEX_COMPARE');
  if ~isempty(compare)
    modules{end + 1} = compare;
  end
  names = {'korvane', 'korvane_compare'};
  folders = {};
  for m = 1:numel(modules)
    folders{m} = tempname();
    mkdir(folders{m});
    copyfile(modules{m}, fullfile(folders{m}, [names{m} '.mex']));
    copyfile(fullfile(fakes_folder, 'complete', 'Flex02-01DC.dll'), folders{m});
    addpath(folders{m});
  end

  % The same data as minimal_work's: every element divides.
  fakectl('reset');
  fakectl('set', 'traceLength', 512);
  fakectl('set', 'writeScalar', 1);
  fakectl('set', 'scalar', 1.5);
  fakectl('set', 'numerator', 1000 + (0:1247)');
  fakectl('set', 'lagWeight', 1e6 - (0:1119)');
  fakectl('set', 'denomFirst', ones(1248, 1));
  fakectl('set', 'denomSecond', ones(1248, 1));
  fakectl('set', 'writeFirstReadoutOnly', 1);
  contenders = {@minimal_five, @minimal_multiply, @minimal_divide};
  labels = {'minimal_five', 'minimal_multiply', 'minimal_divide'};
  for m = 1:numel(modules)
    feval(names{m}, 's');
    feval(names{m}, 'a');
    [~, trace] = feval(names{m});
    if ~isequal(size(trace), [512 2])
      error('bench:setup', '%s returned a %dx%d trace', modules{m}, rows(trace), columns(trace));
    end
    contenders{end + 1} = str2func(names{m});
    labels{end + 1} = names{m};
  end

  count = numel(contenders);
  rates = zeros(rounds, count);
  for c = 1:count
    time_calls(contenders{c}, calls_per_round);  % warm-up
  end
  for r = 1:rounds
    % Each round starts with another contender, so none always follows another.
    order = circshift(1:count, [0, r]);
    for c = order
      rates(r, c) = time_calls(contenders{c}, calls_per_round);
    end
  end

  for m = 1:numel(modules)
    clear(names{m});
    rmpath(folders{m});
    confirm_recursive_rmdir(false, 'local');
    rmdir(folders{m}, 's');
  end

  printf('five-output calls in Octave %s, single mode, %d rounds of %d calls, median:\n', ...
         OCTAVE_VERSION(), rounds, calls_per_round);
  for c = 1:count
    printf('  %-17s %8.0f calls/s  (%.2f us per call)\n', labels{c}, median(rates(:, c)), 1e6 / median(rates(:, c)));
  end
  for m = 4:count
    for b = 1:3
      ratios = sort(rates(:, m) ./ rates(:, b));
      quartiles = ratios(max(1, round([0.25 0.75] * rounds)));
      printf('  ratio %s / %s: %.3f (quartiles %.3f to %.3f)\n', labels{m}, labels{b}, ...
             median(ratios), quartiles(1), quartiles(2));
    end
  end
  if count == 5
    ratios = sort(rates(:, 4) ./ rates(:, 5));
    quartiles = ratios(max(1, round([0.25 0.75] * rounds)));
    printf('  ratio korvane / korvane_compare: %.3f (quartiles %.3f to %.3f)\n', median(ratios), quartiles(1), quartiles(2));
  end
  printf('korvane / minimal_divide is the share of its work''s limit korvane reaches (1.0 at the limit)\n');
end

function rate = time_calls(mex_function, count)
  start = tic();
  for i = 1:count
    [c, t, h, l, s] = mex_function();
  end
  rate = count / toc(start);
end
