function test_banner()
  % A bare call prints the banner and nothing else happens: no library load.
  calls = {'korvane', 'korvane;', 'korvane()'};
  for c = 1:numel(calls)
    run_case(['banner: ' calls{c}], @() prints_banner(calls{c}));
  end
end

function prints_banner(statement)
  fresh_module();
  loads = fakectl('get', 'libraryLoads');
  text = evalc(statement);
  head = sprintf('\nUSB interface to the Flex02-01D/C correlator.\n\n\t');
  expect_true(strncmp(text, head, numel(head)), ['banner head of ' sprintf('%s', text)]);
  release_line = text(numel(head) + 1:end);
  % One tab-indented release line, then an empty line; the line's wording is ours to choose.
  expect_true(numel(release_line) > 2 && strcmp(release_line(end - 1:end), sprintf('\n\n')) ...
              && ~any(release_line(1:end - 2) == sprintf('\n')), 'one release line, then an empty line');
  expect_equal(fakectl('get', 'libraryLoads'), loads, 'library loads');
  expect_true(~mapped_in_process('Flex02-01DC.dll'), 'the library is not mapped');
  expect_equal(call_log(), cell(1, 0), 'library calls');
end

