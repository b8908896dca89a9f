function facts = facts()
%FACTS  The correlator's facts that the functions of this layer use:
%   tick              s, the unit in which the correlator counts the bin time
%   binTicks          [lowest highest] bin time in ticks
%   traceWindow       s, one count-rate trace entry: 2^22 ticks, 52.4288 ms
%   traceLength       trace windows the correlator keeps, the latest ones
%   histogramBins     photon counting histogram entries per input channel
%   libraryFile       the interface library korvane loads from its own folder
%   The module's C and C++ files read the same facts from
%   src/interface/device_constants.h.
facts.tick = 12.5e-9;
facts.binTicks = [8 65535];
facts.traceWindow = 2^22 / 80e6;
facts.traceLength = 512;
facts.histogramBins = 2048;
facts.libraryFile = 'Flex02-01DC.dll';
