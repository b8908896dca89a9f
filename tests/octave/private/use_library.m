function use_library(variant)
  % Puts the fake library variant beside the module, or none for 'none'. The
  % file is replaced, not rewritten, so a copy still mapped stays intact.
  global korvane_suite
  target = fullfile(korvane_suite.folder, 'Flex02-01DC.dll');
  if exist(target, 'file')
    delete(target);
  end
  if ~strcmp(variant, 'none')
    copyfile(fullfile(korvane_suite.fakes, variant, 'Flex02-01DC.dll'), target);
  end
end
