function refusals = layer_refusals(caller, example, listing)
%LAYER_REFUSALS  The refusals of a measurement call's Name, Value pairs
%   (kv.options.parse): korvane:optionPairs, korvane:optionName,
%   korvane:unknownOption (naming the options in listing) and
%   korvane:repeatedOption. example is a call to show, as in
%   'korvane_measure(..., ''Mode'', ''dual'')'.
refusals.pairs = {'korvane:optionPairs', ...
  sprintf('%s: options come in Name, Value pairs; pass for example %s.', caller, example)};
refusals.name = {'korvane:optionName', ...
  [caller ': option %d is not a name; pass a name such as ''Mode'' followed by its value.']};
refusals.unknown = {'korvane:unknownOption', [caller ': there is no option ''%s''; the options are ' listing '.']};
refusals.repeated = {'korvane:repeatedOption', [caller ': the option %s is given twice; pass it once.']};
