function path = write_recording(writer, format, path, seconds, seed, settings)
%WRITE_RECORDING  A photon file of the virtual correlator's sample, written
%   by the test program writer (write_photon_recording) in format: seconds
%   long, with seed and the sample's settings text. Returns path.
[status, said] = system(sprintf('"%s" %s "%s" %g %d "%s"', writer, format, path, seconds, seed, settings));
if status ~= 0
  error('write_recording: %s', said);
end
