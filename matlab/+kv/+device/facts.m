function facts = facts()
%FACTS  The correlator's facts that the functions of this layer use:
%   tick              s, the unit in which the correlator counts the bin time
%   binTicks          [lowest highest] bin time in ticks
%   traceWindow       s, one count-rate trace entry: 2^22 ticks, 52.4288 ms
%   traceLength       trace windows the correlator keeps, the latest ones
%   histogramBins     photon counting histogram entries per input channel;
%                     the last counts the bins of histogramBins - 1 photons
%                     or more
%   libraryFile       the interface library korvane loads from its own folder
%   modes             its three modes, one row each, in the order of the
%                     correlator's table:
%     .name           'single', 'dual' or 'quad', as the option Mode names it
%     .letter         the korvane command that selects it ('s', 'd', 'q')
%     .columns        correlation columns C
%     .lags           lags per column
%     .lagsPerStage   lags of each stage of the lag axis
%     .channels       .auto and .cross: C x 2, for each column the input
%                     channel (1 or 2) counted directly and the one delayed,
%                     <n_direct(t) n_delayed(t + tau)>, in the order the
%                     correlator returns the columns of that kind
%   kinds             the two kinds of a start, one row each: .name ('auto',
%                     'cross', as the option Kind names it) and .letter (the
%                     korvane command that starts it, 'a' or 'c')
%   The module's C and C++ files read the same facts from
%   src/interface/device_constants.h and src/correlator/modes.h; a check
%   holds the two to each other.
facts.tick = 12.5e-9;
facts.binTicks = [8 65535];
facts.traceWindow = 2^22 / 80e6;
facts.traceLength = 512;
facts.histogramBins = 2048;
facts.libraryFile = 'Flex02-01DC.dll';
% Columns per kind as [direct delayed] channel pairs.
one = [1 1];
two = [2 2];
oneTwo = [1 2];
twoOne = [2 1];
facts.modes = struct( ...
  'name', {'single', 'dual', 'quad'}, ...
  'letter', {'s', 'd', 'q'}, ...
  'columns', {1, 2, 4}, ...
  'lags', {1120, 624, 288}, ...
  'lagsPerStage', {32, 16, 8}, ...
  'channels', {struct('auto', one, 'cross', oneTwo), ...
               struct('auto', [one; two], 'cross', [oneTwo; twoOne]), ...
               struct('auto', [one; two; oneTwo; twoOne], 'cross', [oneTwo; twoOne; one; two])});
facts.kinds = struct('name', {'auto', 'cross'}, 'letter', {'a', 'c'});
