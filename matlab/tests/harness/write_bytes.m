function write_bytes(path, bytes)
%WRITE_BYTES  Writes bytes (uint8) as the whole of a file.
f = fopen(path, 'w');
fwrite(f, bytes, 'uint8');
fclose(f);
