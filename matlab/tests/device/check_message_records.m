function failures = check_message_records(distFolder, writer, messagesHeader)
%CHECK_MESSAGE_RECORDS  The virtual correlator's message file read back:
%   writer (sim/tests/write_message_records.cpp) writes records with the
%   virtual correlator's own writer, their values the file names and
%   reasons below (blanks, quotes, newlines, backslashes, control bytes,
%   UTF-8, text that looks like fields); kv.device.notes must read every
%   value back exactly and every number to the bit. Then what the reader
%   refuses or leaves for later, and the module's messages that the layer
%   recognises against the module's own table (messagesHeader).
failures = 0;
layer_folder(distFolder);

% The table the writer writes, value for value (keep the two the same).
values = {
  'plain.ptu'
  'run 1.ptu'
  'run "A".ptu'
  'it''s here.ptu'
  sprintf('two\nlines.ptu')
  'back\slash\"end\'
  sprintf('tab\tcr\rone\001del\177end')
  char([77 101 115 115 117 110 103 32 194 181 115 32 195 188 46 112 116 117])   % UTF-8
  ''
  'key=value x="1"'
  '  blanks around  '
  'C:\My data\run 1.ptu'
};
if ~exist('OCTAVE_VERSION', 'builtin')
  for k = 1:numel(values)
    values{k} = native2unicode(uint8(values{k}), 'UTF-8');
  end
end
file = [tempname() '.txt'];
[status, said] = system(sprintf('"%s" "%s"', writer, file));
failures = expect(failures, status == 0, sprintf('the writer ran (%s)', strtrim(said)));
fid = fopen(file, 'r');
text = fread(fid, Inf, 'uint8=>char')';
fclose(fid);
delete(file);
notes = kv.device.notes(text);
lines = sum(text == char(10));
failures = expect(failures, lines == numel(values) + 7, ...
  sprintf('one line a record and the firstLine line: %d lines for %d records', lines, numel(values) + 6));

% Every name through a file's facts, in order.
facts = notes.records(strcmp({notes.records.name}, 'file-facts'));
read = cellfun(@(f) f.file, {facts.fields}, 'UniformOutput', false);
failures = expect(failures, numel(read) == numel(values), sprintf('%d file-facts records read', numel(read)));
for k = 1:min(numel(read), numel(values))
  failures = expect(failures, isequal(read{k}, values{k}), ...
    sprintf('name %d read back exactly (%s)', k, mat2str(double(read{k}))));
end

% The last facts as the layer uses them: numbers to the bit, absent ones NaN.
f = notes.facts;
failures = expect(failures, isequal(f.file, values{end}) && strcmp(f.format, 'PicoQuant PTU'), 'file and format');
failures = expect(failures, f.end == 0.1 && f.records == 2^53 && f.announced == -1 && f.held == 2^53 && ~f.cut, ...
  sprintf('end %.17g, records %.17g, no count announced (-1), held, not cut', f.end, f.records));
failures = expect(failures, f.syncPeriod == 1 / 3 && isequal(f.detectors, [3 -1]) && isequal(f.photons, [7 0]), ...
  sprintf('sync period %.17g, detectors %s (-1: none), photons %s', f.syncPeriod, mat2str(f.detectors), ...
    mat2str(f.photons)));
failures = expect(failures, isequal(f.gaps(1), 5e-324) && all(isnan(f.gaps(2:3))), ...
  sprintf('gaps %s: the smallest double kept, absent gaps NaN', mat2str(f.gaps)));

% The decay: a HydraHarp's 32768 steps on detector 1 read back whole, the
% shorter list of detector 2 padded with empty steps; the step to the bit.
want = mod((0:32767)' * 7919, 100003);
failures = expect(failures, isequal(f.decay.step, 1e-12) && isequal(size(f.decay.counts), [32768 2]) && ...
  isequal(f.decay.counts(:, 1), want) && isequal(f.decay.counts(1:3, 2), [0; 3; 0]) && ...
  ~any(f.decay.counts(3:end, 2)), sprintf('the decay record: %s counts, step %.17g', ...
  mat2str(size(f.decay.counts)), f.decay.step));

% The other records, their reasons hostile too.
failures = expect(failures, isequal(notes.refused, values{5}), 'a refusal''s reason with a newline');
failures = expect(failures, isequal(notes.replayEnded, values{3}), 'a replay''s end with quotes');
failures = expect(failures, isequal(notes.fileEnded, struct('at', 12.5, 'began', 2)), 'a file that ended');
failures = expect(failures, isequal(notes.continued, struct('kept', values{2}, 'ignored', values{9})), ...
  'a continued start''s settings, one of them empty');
failures = expect(failures, isequal(notes.readoutFailed, values{6}), 'a failed readout''s reason');

% What the reader leaves or refuses.
firstLine = sprintf('virtual-correlator-messages 1\n');
half = kv.device.notes([firstLine 'refused reason=whole' char(10) 'refused reason="being wri']);
failures = expect(failures, strcmp(half.refused, 'whole'), 'a line still being written is left for the next read');
empty = kv.device.notes('');
failures = expect(failures, isempty(empty.records), 'an empty file holds nothing');
failures = expect(failures, strcmp(error_of(@() kv.device.notes(sprintf('virtual-correlator-messages 2\n'))), ...
  'korvane:messagesVersion'), 'another version of the format is refused');
failures = expect(failures, strcmp(error_of(@() kv.device.notes(sprintf('virtual correlator: nothing started: x\n'))), ...
  'korvane:messagesVersion'), 'sentences of an older virtual correlator are refused, not read');
for bad = {'refused reason="open', 'refused reason=a"b', 'refused reason="\q"', 'refused =x', 'refused reason="\x4"'}
  failures = expect(failures, strcmp(error_of(@() kv.device.notes([firstLine bad{1} char(10)])), ...
    'korvane:messagesDamaged'), sprintf('a damaged line is refused: %s', bad{1}));
end
crlf = kv.device.notes(strrep([firstLine 'refused reason="a b"' char(10)], char(10), char([13 10])));
failures = expect(failures, strcmp(crlf.refused, 'a b'), 'Windows line ends');

% The module's messages the layer tells apart, as the module words them.
header = fileread(messagesHeader);
for c = {'NotInitialized', 'notInitialized'; 'ReadoutFailed', 'readoutFailed'}'
  text = regexp(header, ['kMessage' c{1} '\[\] = "([^"]*)"'], 'tokens', 'once');
  failures = expect(failures, ~isempty(text) && ...
    strcmp(kv.device.module_error(struct('identifier', '', 'message', ['korvane: ' text{1}])), c{2}) && ...
    strcmp(kv.device.module_error(struct('identifier', '', 'message', text{1})), c{2}), ...
    sprintf('the module''s message for %s is recognised', c{2}));
end
failures = expect(failures, isempty(kv.device.module_error(struct('identifier', '', ...
  'message', 'korvane: Could not read the correlator state. The correlator is not initialized.'))) && ...
  isempty(kv.device.module_error(struct('identifier', 'x:y', 'message', 'The correlator is not initialized.'))), ...
  'another text that holds a module message is not taken for it');
fprintf('%d failed\n', failures);
