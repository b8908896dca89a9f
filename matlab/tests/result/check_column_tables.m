function failures = check_column_tables(distFolder, tableProgram)
%CHECK_COLUMN_TABLES  The layer's own copy of the correlator's facts and
%   mode table (kv.device.facts) is the C++ side's: the facts of
%   src/interface/device_constants.h, the modes of src/correlator/modes.h
%   (letter, columns, lags, lags per stage, every column's channels for
%   each kind) and the labels kv.result.column_labels makes of them, as
%   tableProgram prints them. Every mode of either side is in the other.
failures = 0;
[status, printed] = system(['"' tableProgram '"']);
failures = expect(failures, status == 0 && ~isempty(printed), 'the C++ table is printed');
if failures > 0
  return;
end
addpath(distFolder);
device = kv.device.facts();
rows = regexp(printed, '[^\r\n]+', 'match');
failures = expect(failures, numel(rows) >= 2, 'the C++ table has rows');
modesSeen = {};
for k = 1:numel(rows)
  words = regexp(rows{k}, '\S+', 'match');
  switch words{1}
    case 'fact'
      name = words{2};
      if isfield(device, name) && ischar(device.(name))
        same = strcmp(device.(name), words{3});
        mine = device.(name);
      elseif isfield(device, name)
        theirs = str2double(words(3:end));
        same = isequal(size(device.(name)), size(theirs)) && ...
          all(abs(device.(name) - theirs) <= 1e-15 * abs(device.(name)));
        mine = sprintf('%.17g ', device.(name));
      else
        same = false;
        mine = 'nothing';
      end
      failures = expect(failures, same, sprintf('fact %s: %s in both (the layer has %s)', name, ...
        strjoin(words(3:end), ' '), strtrim(mine)));
    case 'mode'
      modesSeen{end + 1} = words{2}; %#ok<AGROW>
      row = kv.device.mode_of(words{2});
      mine = 'no such mode';
      if ~isempty(row)
        mine = sprintf('%s %d %d %d', row.letter, row.columns, row.lags, row.lagsPerStage);
      end
      failures = expect(failures, strcmp(mine, strjoin(words(3:end), ' ')), ...
        sprintf('mode %s: letter, columns, lags and lags per stage %s in both (the layer has %s)', ...
          words{2}, strjoin(words(3:end), ' '), mine));
    case 'channels'
      row = kv.device.mode_of(words{2});
      expected = reshape(str2double(words(4:end)), 2, [])';
      mine = [];
      if ~isempty(row) && isfield(row.channels, words{3})
        mine = row.channels.(words{3});
      end
      failures = expect(failures, isequal(mine, expected), ...
        sprintf('%s/%s: the channels %s in both (the layer has %s)', words{2}, words{3}, ...
          strjoin(words(4:end), ' '), mat2str(mine)));
    otherwise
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
end
failures = expect(failures, isequal(sort(modesSeen), sort({device.modes.name})), ...
  sprintf('the same modes in both (C++: %s; the layer: %s)', strjoin(modesSeen, ' '), strjoin({device.modes.name}, ' ')));
failures = expect(failures, isequal({device.kinds.name}, {'auto', 'cross'}), ...
  'the kinds in the order of the C++ CorrelationKind: auto, cross');
rmpath(distFolder);
