function test_input_classes()
  % Inputs of every Octave class in each of the three positions: each either
  % has its documented effect or ends in a korvane message, never in an
  % error of Octave's own and never in a crash.
  unknown = 'korvane: The command was not recognized.';
  start = {'Stop', 'Start(0,80,1,-)'};
  none = cell(1, 0);
  numeric_classes = {'single', 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64', 'uint64'};

  % The command: name, input, calls that follow, message ('' when it returns).
  commands = {
    'double 97',                 97,                 start,   ''
    'double 97.9 truncates',     97.9,               start,   ''
    'char a',                    'a',                start,   ''
    'char E',                    'E',                {'Stop'}, ''
    'logical true is code 1',    true,               none,    unknown
    'two-row char',              ['a'; 'a'],         none,    ''
    'non-ASCII char, two bytes', 'é',                none,    ''
    'char 233',                  char(233),          none,    unknown
    'complex, real part counts', 97 + 5i,            start,   ''
    'sparse',                    sparse(97),         start,   ''
    'sparse zero',               sparse(1, 1),       none,    unknown
    'empty double',              [],                 none,    ''
    'empty char',                '',                 none,    ''
    'empty 0x3',                 zeros(0, 3),        none,    ''
    'two numbers',               [97 97],            none,    ''
    'word start',                'start',            none,    ''
    'cell',                      {97},               none,    ''
    'struct',                    struct('c', 97),    none,    ''
    'function handle',           @sin,               none,    ''
    'object',                    containers.Map(),   none,    ''
    'NaN',                       NaN,                none,    unknown
    '+Inf',                      Inf,                none,    unknown
    '-Inf',                      -Inf,               none,    unknown
    'single NaN',                single(NaN),        none,    unknown
    'int8 -128',                 int8(-128),         none,    unknown
    'int64 smallest',            intmin('int64'),    none,    unknown
    'uint64 largest',            intmax('uint64'),   none,    unknown
  };
  for c = 1:numel(numeric_classes)
    commands(end + 1, :) = {[numeric_classes{c} ' 97'], cast(97, numeric_classes{c}), start, ''};
  end
  for row = 1:rows(commands)
    [name, input, calls, message] = commands{row, :};
    run_case(['command: ' name], @() command_input(input, calls, message));
  end

  % The bin time: name, input, ticks handed to the start (-1: refused).
  % The time in force before is 160 ticks.
  bin_times = {
    'double 1 us',                1e-6,               80
    'single 1 us',                single(1e-6),       80
    'complex, real part counts',  1e-6 + 1i,          80
    'sparse 2.5 us',              sparse(2.5e-6),     200
    '93.75 ns is 8 ticks',        93.75e-9,           8
    '7.49 ticks',                 7.49 / 80e6,        -1
    '90 ns',                      90e-9,              -1
    '819.19 us',                  819.19e-6,          65535
    '819.2 us',                   819.2e-6,           -1
    'logical true, 1 s',          true,               -1
    'logical false, 0 s',         false,              -1
    'char a, 97 s',               'a',                -1
    'two-row char',               ['a'; 'b'],         160
    'non-ASCII char, two bytes',  'é',                160
    'empty',                      [],                 160
    'empty char',                 '',                 160
    'two numbers',                [1e-6 1e-6],        160
    'cell',                       {1e-6},             160
    'struct',                     struct('t', 1e-6),  160
    'function handle',            @sin,               160
    'object',                     containers.Map(),   160
    'NaN',                        NaN,                -1
    '+Inf',                       Inf,                -1
    '-Inf',                       -Inf,               -1
  };
  for c = 1:numel(numeric_classes)
    bin_times(end + 1, :) = {[numeric_classes{c} ' 0'], cast(0, numeric_classes{c}), -1};
  end
  for row = 1:rows(bin_times)
    [name, input, ticks] = bin_times{row, :};
    run_case(['bin time: ' name], @() bin_time_input(input, ticks));
  end

  % The start text: name, input, the text as the library got it ('-': none).
  texts = {
    'text',                       'N=2 seed=7',       '''N=2 seed=7'''
    'two rows, column by column', ['ab'; 'cd'],       '''acbd'''
    'non-ASCII, its UTF-8 bytes', 'aéb',              '''aéb'''
    'char 233, one byte',         char(233),          ['''' char(233) '''']
    'empty',                      '',                 '-'
    'double',                     5,                  '-'
    'logical',                    true,               '-'
    'complex',                    1 + 2i,             '-'
    'sparse',                     sparse(5),          '-'
    'cell of a text',             {'abc'},            '-'
    'struct',                     struct('s', 'abc'), '-'
    'function handle',            @sin,               '-'
    'object',                     containers.Map(),   '-'
    'NaN',                        NaN,                '-'
    'Inf',                        Inf,                '-'
  };
  for c = 1:numel(numeric_classes)
    texts(end + 1, :) = {numeric_classes{c}, cast(65, numeric_classes{c}), '-'};
  end
  for row = 1:rows(texts)
    [name, input, text] = texts{row, :};
    run_case(['start text: ' name], @() text_input(input, text));
  end
end

function command_input(input, calls, message)
  fresh_module();
  korvane('s');
  fakectl('clearlog');
  if isempty(message)
    korvane(input);
  else
    expect_raises(@() korvane(input), message, 'the command');
  end
  expect_equal(call_log(), calls, 'library calls');
end

function bin_time_input(input, ticks)
  fresh_module();
  korvane('s', 2e-6);
  fakectl('clearlog');
  if ticks < 0
    expect_raises(@() korvane('a', input), ...
                  'korvane: Invalid histogram bin time: valid range 100ns to 819.19us.', 'the bin time');
    expect_equal(call_log(), cell(1, 0), 'no command after a refused time');
    korvane('a');
    expect_equal(call_log(), {'Stop', 'Start(0,160,1,-)'}, 'the earlier time stays');
  else
    korvane('a', input);
    expect_equal(call_log(), {'Stop', sprintf('Start(0,%d,1,-)', ticks)}, 'library calls');
  end
end

function text_input(input, text)
  fresh_module();
  korvane('s');
  fakectl('clearlog');
  korvane('a', 1e-6, input);
  expect_equal(call_log(), {'Stop', ['Start(0,80,1,' text ')']}, 'library calls');
end
