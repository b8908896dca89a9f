function d = ptu_decay_reference(file, channels, gates)
%PTU_DECAY_REFERENCE  Each detector's micro-time histogram of a PicoQuant
%   PTU T3 file, read here from its records, independent of the virtual
%   correlator's count that r.decay holds (the layer's reader before the
%   correlator counted it), for the checks to compare with.
%   d = ptu_decay_reference(file, channels, gates) reads the file's records
%   (1e5 at a time: their arrays stay in the cache, where the arithmetic on
%   a million at once spends most of its time on fresh memory) and counts
%   the photons of the two channels (channels(1) for detector 1, channels(2)
%   for detector 2, as the records store them) per micro-time step: d.resolution (s per step), d.time
%   (n x 1, s: each bin's start after the sync), d.counts (n x 2), d.gates
%   (the windows used, 2 x 2 ns, [] without). [] for a file that is not
%   PTU T3 (a T2 file has no micro times), or whose header cannot be read.
d = [];
f = fopen(file, 'r', 'l');
if f < 0
  return;
end
closer = onCleanup(@() fclose(f));
magic = fread(f, 8, 'uint8=>char')';
fread(f, 8, 'uint8');
if ~strncmp(magic, 'PQTTTR', 6)
  return;
end
recordType = NaN;
resolution = NaN;
while true
  ident = fread(f, 32, 'uint8=>char')';
  if numel(ident) < 32
    return;
  end
  ident = ident(1:find([ident char(0)] == char(0), 1) - 1);
  fread(f, 1, 'int32');
  type = fread(f, 1, 'uint32');
  value = fread(f, 8, 'uint8=>uint8');
  if isempty(type) || numel(value) < 8
    return;
  end
  if any(type == hex2dec({'2001FFFF', '4001FFFF', '4002FFFF', 'FFFFFFFF'}))
    fseek(f, double(typecast(value, 'uint64')), 'cof');
  elseif strcmp(ident, 'TTResultFormat_TTTRRecType')
    recordType = double(typecast(value, 'int64'));
  elseif strcmp(ident, 'MeasDesc_Resolution')
    resolution = typecast(value, 'double');
  elseif strcmp(ident, 'Header_End')
    break;
  end
end
picoHarp = recordType == hex2dec('00010303');
hydraHarp = any(recordType == hex2dec({'00010304', '01010304', '00010305', '00010306', '00010307'}));
if ~(picoHarp || hydraHarp) || ~(resolution > 0)
  return;
end
if picoHarp
  bins = 4096;
else
  bins = 32768;
end
counts = zeros(bins, 2);
highest = 0;
% The record's fields by whole-number division in doubles (exact for 32-bit
% records), which is several times faster here than bitshift and bitand on
% the uint32 records: above the micro time lie the channel and, for a
% HydraHarp, the special bit, so channel * bins + micro is one number.
if picoHarp
  below = 2^16;   % the 16 bits of the sync count
else
  below = 2^10;   % the 10 bits of the sync count
end
channelLimit = 16;   % PicoHarp: 15 is a special record
if hydraHarp
  channelLimit = 64;   % the special bit above the 6 bits of the channel
end
while true
  records = fread(f, 1e5, 'uint32=>double');
  if isempty(records)
    break;
  end
  field = floor(records / below);   % channel * bins + micro time (special bit above them)
  channel = floor(field / bins);
  for k = 1:2
    if channels(k) >= channelLimit || (picoHarp && channels(k) == 15)
      continue;   % no photon record holds that channel
    end
    mine = field(channel == channels(k)) - channels(k) * bins;
    if ~isempty(mine)
      counts(:, k) = counts(:, k) + accumarray(mine + 1, 1, [bins 1]);
      highest = max(highest, max(mine) + 1);
    end
  end
end
counts = counts(1:max(highest, 1), :);
d = struct('resolution', resolution, 'time', (0:size(counts, 1) - 1)' * resolution, 'counts', counts, ...
  'gates', gates);
