function d = decay(facts, gates)
%DECAY  Each detector's micro-time histogram of a replayed T3 file.
%   d = kv.correlate.decay(facts, gates) makes r.decay from the file's
%   facts (kv.measure.file_notes), whose decay the virtual correlator
%   counted on its pass over the whole file, for every format with micro
%   times (PTU and PT3 T3, Photon-HDF5 with nanotimes): d.resolution (s per
%   step), d.time (n x 1, s: each bin's start after the sync), d.counts
%   (n x 2, the photons of detectors 1 and 2 per step, to the last step
%   either has photons in), d.gates (the windows used, 2 x 2 ns, []
%   without). [] for a file without micro times (a T2 file).
d = [];
if ~isfield(facts, 'decay') || isempty(facts.decay) || ~(facts.decay.step > 0)
  return;
end
counts = facts.decay.counts;
resolution = facts.decay.step;
d = struct('resolution', resolution, 'time', (0:size(counts, 1) - 1)' * resolution, 'counts', counts, ...
  'gates', gates);
