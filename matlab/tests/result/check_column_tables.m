function failures = check_column_tables(distFolder, tableProgram)
%CHECK_COLUMN_TABLES  The measurement layer labels the correlation columns
%   of every mode and kind as the correlator's own table feeds them: the
%   table of src/correlator/modes.h, printed by tableProgram, against
%   kv.result.column_labels of the distribution.
failures = 0;
[status, printed] = system(['"' tableProgram '"']);
failures = expect(failures, status == 0 && ~isempty(printed), 'the C++ table is printed');
if failures > 0
  return;
end
addpath(distFolder);
rows = regexp(printed, '[^\r\n]+', 'match');
failures = expect(failures, numel(rows) >= 2, 'the C++ table has rows');
for k = 1:numel(rows)
  words = regexp(rows{k}, '\S+', 'match');
  mode = words{1};
  kind = words{2};
  try
    labels = kv.result.column_labels(mode, kind);
  catch failure
    labels = {failure.message};
  end
  failures = expect(failures, isequal(labels, words(3:end)), ...
    sprintf('%s/%s: %s in both tables (the layer has %s)', mode, kind, strjoin(words(3:end), ' '), ...
      strjoin(labels, ' ')));
end
rmpath(distFolder);
