function refusals = area_refusals(caller, pairs, listing)
%AREA_REFUSALS  The refusals of the Name, Value pairs of a function of
%   the analysis (kv.options.parse): korvane:<area>:badOption, pairs the
%   text for an odd number of arguments, and korvane:<area>:unknownOption
%   naming the options in listing; area is caller without korvane_. An
%   option given twice takes the later value.
area = strrep(caller, 'korvane_', '');
refusals.pairs = {['korvane:' area ':badOption'], pairs};
refusals.name = {['korvane:' area ':badOption'], [caller ': option %d is not a name: pass Name, Value pairs']};
refusals.unknown = {['korvane:' area ':unknownOption'], [caller ': unknown option ''%s''; the options are ' listing]};
