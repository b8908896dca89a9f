function library_error(failure)
%LIBRARY_ERROR  Raises failure, an error of a korvane call, again: when the
%   module could not load or bind the vendor library, its text is kept and
%   the layer's identifier (korvane:noLibrary, korvane:badLibrary) and the
%   folder the module loads the library from are added; any other error as
%   it came.
device = kv.device.facts();
folder = fileparts(which('korvane'));
if ~isempty(strfind(failure.message, 'Could not load the Flex02-01D/C USB interface.'))
  error('korvane:noLibrary', ...
    ['%s korvane loads %s from its own folder, %s: put the vendor''s library there (with the ' ...
     'hardware), or the virtual correlator''s to measure without it.'], ...
    strtrim(failure.message), device.libraryFile, folder);
end
if ~isempty(strfind(failure.message, 'Could not load all USB interface functions.'))
  error('korvane:badLibrary', ...
    ['%s The file %s in %s lacks the correlator''s entry points: replace it with the vendor''s ' ...
     'library of the Flex02-01D/C (or the virtual correlator''s).'], ...
    strtrim(failure.message), device.libraryFile, folder);
end
rethrow(failure);
