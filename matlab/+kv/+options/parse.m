function [opts, given, passed] = parse(table, args, refusals)
%PARSE  Checks the Name, Value pairs args of a public function against its
%   option table and returns every option, given or not.
%   table has one row per option and up to six columns:
%     name      the option's name as its help writes it ('BinTime'), or a
%               cell of it and the other names it also goes by
%               ({'Column', 'Columns'}); matched in any case
%     default   its value when it is not given
%     check     @(value) true when the value is one the option takes (it
%               may raise a refusal of its own instead), or 'pass' for an
%               option that goes on unchecked to another function; a check
%               of two inputs is given the name as the call wrote it too
%     message   {identifier, format}: the refusal of a value check turns
%               down; format is given the name as the call wrote it
%     convert   [] or @(value): what opts holds of a value that passed (of
%               two inputs: also given the name as written)
%     field     '' or the field of opts it goes to; by default the name
%               with its first letter in lower case (BinTime: binTime)
%   refusals holds the refusals of the pairs themselves, each
%   {identifier, format}: pairs (an odd number of arguments), name (format
%   of the position, 1 for the first pair: a name that is not a text),
%   unknown (format of the name given: a name of no row) and, when an
%   option may be given only once, repeated (format of the name).
%   given lists the options given (their first names), passed the pairs of
%   the 'pass' options as given, in order.
table(:, end + 1:6) = {[]};
names = cell(1, size(table, 1));
fields = cell(1, size(table, 1));
opts = struct();
for row = 1:size(table, 1)
  names{row} = table{row, 1};
  if ischar(names{row})
    names{row} = {names{row}};
  end
  fields{row} = table{row, 6};
  if isempty(fields{row})
    fields{row} = [lower(names{row}{1}(1)) names{row}{1}(2:end)];
  end
  if ~is_pass(table{row, 3})
    opts.(fields{row}) = table{row, 2};
  end
end
given = {};
passed = {};
if mod(numel(args), 2) ~= 0
  error(refusals.pairs{:});
end
for p = 1:2:numel(args)
  name = args{p};
  value = args{p + 1};
  if ~ischar(name) || size(name, 1) ~= 1
    error(refusals.name{1}, refusals.name{2}, (p + 1) / 2);
  end
  row = find(cellfun(@(known) any(strcmpi(name, known)), names), 1);
  if isempty(row)
    error(refusals.unknown{1}, refusals.unknown{2}, name);
  end
  first = names{row}{1};
  if isfield(refusals, 'repeated') && any(strcmp(first, given))
    error(refusals.repeated{1}, refusals.repeated{2}, first);
  end
  given{end + 1} = first; %#ok<AGROW>
  check = table{row, 3};
  if is_pass(check)
    passed(end + 1:end + 2) = {name, value}; %#ok<AGROW>
    continue;
  end
  if ~call(check, value, name)
    error(table{row, 4}{1}, table{row, 4}{2}, name);
  end
  if ~isempty(table{row, 5})
    value = call(table{row, 5}, value, name);
  end
  opts.(fields{row}) = value;
end


function out = call(f, value, name)
% A built-in function (lower, double) tells no number of inputs: it takes one.
try
  inputs = nargin(f);
catch
  inputs = 1;
end
if inputs >= 2
  out = f(value, name);
else
  out = f(value);
end


function yes = is_pass(check)
yes = ischar(check) && strcmp(check, 'pass');
