function name = option_name(caller, name, position, known, listed, seen)
%OPTION_NAME  The name of a layer call's option at the given
%   position (1 for the first pair) in its own case, after the checks every
%   layer call makes: a name, one of known (any case), not in seen. listed
%   is the list of options the refusal names.
if ~ischar(name) || size(name, 1) ~= 1
  error('korvane:optionName', ...
    '%s: option %d is not a name; pass a name such as ''Mode'' followed by its value.', caller, position);
end
match = find(strcmpi(name, known));
if isempty(match)
  error('korvane:unknownOption', '%s: there is no option ''%s''; the options are %s.', caller, name, listed);
end
name = known{match};
if any(strcmp(name, seen))
  error('korvane:repeatedOption', '%s: the option %s is given twice; pass it once.', caller, name);
end
