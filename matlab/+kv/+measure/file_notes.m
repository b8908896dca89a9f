function [facts, ended] = file_notes()
%FILE_NOTES  What the virtual correlator notes on a replayed file.
%   [facts, ended] = kv.measure.file_notes() reads the notes of the latest
%   start. facts ([] when there are none) holds what the file's one
%   indexing pass found (kv.device.notes: end, records, announced, held,
%   cut, syncPeriod, detectors, photons, gaps, identity, format). ended
%   says that the file ended before the duration asked ('' while it has
%   not).
notes = kv.device.messages('notes');
facts = notes.facts;
ended = '';
if ~isempty(notes.fileEnded)
  ended = sprintf('the file ended at %.9g s of the file (the replay began at %.9g s)', ...
    notes.fileEnded.at, notes.fileEnded.began);
end
