function notes = notes(text)
%NOTES  What the virtual correlator noted on the latest start, read from
%   the text of its message file (docs/virtual-correlator.md, "The message
%   file"): a version line, then one record a line, a record's name and
%   key=value fields, a value bare or in double quotes with backslash
%   escapes. The sentences a user sees are made from these facts by the
%   layer; none is read back.
%
%   notes = kv.device.notes(text) has the fields
%     refused      the reason a start was refused ('' when none was)
%     replayEnded  why a replay ended early, before the file's last record
%                  ('' when it did not)
%     fileEnded    [] or, when the file ended before the duration asked,
%                  at (s of the file, just after its last record) and
%                  began (s of the file where the replay began)
%     facts        [] or a replayed file's facts: file, format, identity
%                  (a text that changes when another file takes the path;
%                  '' when unknown), end (s,
%                  just after its last record), records, announced (the
%                  header's count, -1 when the format has none), held, cut
%                  (true for a file cut short), syncPeriod (s, 0 for a T2
%                  file), detectors (the two channels, -1 for none),
%                  photons (1 x 2), gaps (1 x 3: the shortest gap on
%                  detector 1, on detector 2 and between the two, s; NaN
%                  where there are no two photons), decay ([] for a file
%                  without micro times, else step: s per micro-time step,
%                  counts: n x 2, each detector's photons of the whole file
%                  per step, to the last step either has photons in)
%     continued    [] or, when a start continued a stopped measurement,
%                  kept (its settings text) and ignored (the new one)
%     readoutFailed  why a readout failed inside the correlator ('')
%     records      every record: name and fields (a struct of texts)
%   A line not yet ended by its newline (being written) is left for the
%   next read. Text of another version of the format raises
%   korvane:messagesVersion.
formatVersion = 1;
notes = struct('refused', '', 'replayEnded', '', 'fileEnded', [], 'facts', [], 'continued', [], ...
  'readoutFailed', '', 'records', struct('name', {}, 'fields', {}));
if isempty(text)
  return;
end
text = text(:)';
ends = find(text == char(10));
first = [1 ends(1:end - 1) + 1];
for k = 1:numel(ends)
  entry = text(first(k):ends(k) - 1);
  if ~isempty(entry) && entry(end) == char(13)
    entry(end) = [];
  end
  if k == 1
    if ~strcmp(entry, sprintf('virtual-correlator-messages %d', formatVersion))
      error('korvane:messagesVersion', ...
        ['The virtual correlator''s message file begins with ''%s'', not ''virtual-correlator-messages %d'': ' ...
         'it was written by another version of the virtual correlator. Use the Flex02-01DC.dll that came ' ...
         'with this korvane.'], entry, formatVersion);
    end
    continue;
  end
  if isempty(entry)
    continue;
  end
  notes.records(end + 1) = record_of(entry);
end
decay = [];
for r = notes.records
  f = r.fields;
  switch r.name
    case 'refused'
      notes.refused = field(f, 'reason', '');
    case 'replay-ended'
      if isfield(f, 'reason')
        notes.replayEnded = f.reason;
      else
        notes.fileEnded = struct('at', number(f, 'at'), 'began', number(f, 'began'));
      end
    case 'file-facts'
      notes.facts = facts_of(f);
    case 'continued'
      notes.continued = struct('kept', field(f, 'kept', ''), 'ignored', field(f, 'ignored', ''));
    case 'readout-failed'
      notes.readoutFailed = field(f, 'reason', '');
    case 'decay'
      decay = decay_of(f);
  end
end
if ~isempty(notes.facts)
  notes.facts.decay = decay;
end


function decay = decay_of(f)
% The counts of each detector, comma-separated whole numbers; a detector
% left out has none, and the shorter list is padded with empty steps.
lists = {field(f, 'counts1', ''), field(f, 'counts2', '')};
counts = cell(1, 2);
for d = 1:2
  counts{d} = sscanf(lists{d}, '%f,');
  counts{d} = counts{d}(:);
end
n = max([numel(counts{1}) numel(counts{2}) 1]);
decay.step = number(f, 'step');
decay.counts = zeros(n, 2);
for d = 1:2
  decay.counts(1:numel(counts{d}), d) = counts{d};
end


function facts = facts_of(f)
facts.file = field(f, 'file', '');
facts.format = field(f, 'format', '');
facts.identity = field(f, 'identity', '');
facts.end = number(f, 'end');
facts.records = number(f, 'records');
facts.announced = number(f, 'announced');
if isnan(facts.announced)
  facts.announced = -1;
end
facts.held = number(f, 'held');
facts.cut = number(f, 'cut') == 1;
facts.syncPeriod = number(f, 'syncPeriod');
facts.detectors = [number(f, 'detector1') number(f, 'detector2')];
facts.detectors(isnan(facts.detectors)) = -1;
facts.photons = [number(f, 'photons1') number(f, 'photons2')];
facts.gaps = [number(f, 'gap1') number(f, 'gap2') number(f, 'gap12')];


function value = field(f, key, absent)
if isfield(f, key)
  value = f.(key);
else
  value = absent;
end


function value = number(f, key)
% A number of the record, NaN when it is absent.
value = NaN;
if isfield(f, key)
  value = str2double(f.(key));
end


function r = record_of(entry)
% One record: its name, then key=value fields separated by one blank each.
blank = find(entry == ' ', 1);
if isempty(blank)
  blank = numel(entry) + 1;
end
r.name = entry(1:blank - 1);
r.fields = struct();
[fields, between] = regexp(entry(blank + 1:end), ...
  '([A-Za-z][A-Za-z0-9]*)=("(?:[^"\\]|\\.)*"|[^ "\\]*)(?: |$)', 'tokens', 'split');
if any(~cellfun(@isempty, between)) || (blank < numel(entry) && isempty(fields))
  damaged(entry);
end
for k = 1:numel(fields)
  value = '';
  if numel(fields{k}) > 1
    value = fields{k}{2};
  end
  if ~isempty(value) && value(1) == '"'
    value = unescaped(value(2:end - 1), entry);
  end
  if ~exist('OCTAVE_VERSION', 'builtin')
    value = native2unicode(uint8(value), 'UTF-8');   % MATLAB's characters are not bytes
  end
  if isempty(value)
    value = '';
  end
  r.fields.(fields{k}{1}) = value;
end


function value = unescaped(body, entry)
% A quoted value's text with its backslash escapes undone.
escapes = find(body == '\');
if isempty(escapes)
  value = body;
  return;
end
value = blanks(0);
at = 1;
while at <= numel(body)
  c = body(at);
  if c == '\'
    switch body(at + 1)
      case {'\', '"'}
        c = body(at + 1);
      case 'n'
        c = char(10);
      case 'r'
        c = char(13);
      case 't'
        c = char(9);
      case 'x'
        hex = body(at + 2:min(at + 3, numel(body)));
        if numel(hex) ~= 2 || ~all(isstrprop(hex, 'xdigit'))
          damaged(entry);
        end
        c = char(hex2dec(hex));
        at = at + 2;
      otherwise
        damaged(entry);
    end
    at = at + 1;
  end
  value(end + 1) = c; %#ok<AGROW>
  at = at + 1;
end


function damaged(entry)
error('korvane:messagesDamaged', ...
  ['The virtual correlator''s message file holds a line korvane cannot read: ''%s''. Use the ' ...
   'Flex02-01DC.dll that came with this korvane.'], entry);
