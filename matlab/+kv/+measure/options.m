function opts = options(caller, args, allowed)
%OPTIONS  Checks the Name, Value pairs of a measurement call.
%   opts = kv.measure.options(caller, args, allowed) returns the options with
%   their defaults filled in (fields mode, kind, binTime, settings, segments,
%   progress, reject, restart), or raises a korvane:... error that says what
%   to pass instead. allowed lists the option names the caller takes, in the
%   order its refusals list them; nothing is sent to the correlator here, so
%   a refused call changes nothing. The rows are kv.options.measure_table's.
table = kv.options.measure_table(caller);
[~, order] = ismember(allowed, table(:, 1));
refusals = kv.options.layer_refusals(caller, [caller '(..., ''Mode'', ''dual'')'], kv.options.quoted(allowed));
opts = kv.options.parse(table(order, :), args, refusals);
% The options the caller does not take keep their defaults.
for row = setdiff(1:size(table, 1), order)
  name = table{row, 1};
  opts.([lower(name(1)) name(2:end)]) = table{row, 2};
end
