function name = module_error(failure)
%MODULE_ERROR  Which of korvane's own messages an error of the module is:
%   'notInitialized' (a readout while no mode is set: a cleared module),
%   'readoutFailed' (the library could not be read: the virtual
%   correlator refused its start, or the device failed), or '' for any
%   other error. The module raises its fixed messages without an
%   identifier, exactly as listed in src/host/messages.h (a test holds this
%   table to it); the host may put 'korvane: ' before them.
known = struct('notInitialized', 'The correlator is not initialized.', ...
  'readoutFailed', 'Could not read the correlator state.');
name = '';
if ~isempty(failure.identifier)
  return;
end
for key = fieldnames(known)'
  if any(strcmp(failure.message, {known.(key{1}), ['korvane: ' known.(key{1})]}))
    name = key{1};
    return;
  end
end
