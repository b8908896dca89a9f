function bytes = read_bytes(path)
%READ_BYTES  A file's bytes, a uint8 row.
f = fopen(path, 'r');
bytes = fread(f, Inf, 'uint8=>uint8')';
fclose(f);
