function write_plain_photons(path, photons)
%WRITE_PLAIN_PHOTONS  A plain binary photon file: 'KVPHOT01', the unit
%   (1 ns), then per photon (a row of photons: time in s, channel) its time
%   in that unit (int64) and its channel (uint8).
unit = 1e-9;
f = fopen(path, 'w');
fwrite(f, 'KVPHOT01', 'char');
fwrite(f, unit, 'double', 0, 'ieee-le');
n = size(photons, 1);
bytes = zeros(9, n, 'uint8');
times = int64(round(photons(:, 1) / unit));
bytes(1:8, :) = reshape(typecast(times', 'uint8'), 8, n);
bytes(9, :) = uint8(photons(:, 2))';
fwrite(f, bytes(:), 'uint8');
fclose(f);
