function [facts, ended] = file_notes()
%FILE_NOTES  What the virtual correlator notes on a replayed file.
%   [facts, ended] = kv.measure.file_notes() reads the notes of the latest
%   start. facts ([] when there are none) holds what the file's one
%   indexing pass found: end (s, just after its last record), records,
%   announced (the header's count, -1 when the format has none), held,
%   cut (true for a file cut short), syncPeriod (s, 0 for a T2 file),
%   detectors (the two channels), photons (1 x 2), gaps (1 x 3: the
%   shortest gap on detector 1, on detector 2 and between the two, s; NaN
%   where there are no two photons), identity (a text that changes when
%   another file takes the path: its device, inode, times of change, size
%   and bytes) and format. ended is the note that the
%   file ended before the duration asked ('' while it has not).
text = kv.device.messages('text');
facts = [];
ended = '';
line = regexp(text, 'file facts: ([^\r\n]*)', 'tokens', 'once');
if ~isempty(line)
  words = line{1};
  facts.end = number_of(words, 'end');
  facts.records = number_of(words, 'records');
  facts.announced = number_of(words, 'announced');
  facts.held = number_of(words, 'held');
  facts.cut = number_of(words, 'cut') == 1;
  facts.syncPeriod = number_of(words, 'syncPeriod');
  channels = regexp(words, 'detectors=(-?\d+),(-?\d+)', 'tokens', 'once');
  facts.detectors = [str2double(channels{1}) str2double(channels{2})];
  facts.photons = [number_of(words, 'photons1') number_of(words, 'photons2')];
  facts.gaps = [number_of(words, 'gap1') number_of(words, 'gap2') number_of(words, 'gap12')];
  facts.gaps(facts.gaps < 0) = NaN;
  identity = regexp(words, '(?:^|\s)identity=(\S+)', 'tokens', 'once');
  facts.identity = '';
  if ~isempty(identity)
    facts.identity = identity{1};
  end
  format = regexp(words, 'format=(.*)$', 'tokens', 'once');
  facts.format = format{1};
end
found = regexp(text, '(the file ended at [^\r\n]*)', 'tokens', 'once');
if ~isempty(found)
  ended = found{1};
end


function value = number_of(words, key)
found = regexp(words, ['(?:^|\s)' key '=(\S+)'], 'tokens', 'once');
value = str2double(found{1});
