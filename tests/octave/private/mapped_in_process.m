function mapped = mapped_in_process(file_name)
  % True while the suite folder's file_name (the module or the library) is
  % mapped into this process.
  global korvane_suite
  mapped = ~isempty(strfind(fileread('/proc/self/maps'), fullfile(korvane_suite.folder, file_name)));
end
