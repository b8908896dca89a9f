function check_export(caller, r)
%CHECK_EXPORT  Refuses anything but a result struct of this layer.
needed = {'tau', 'G', 'Gsem', 'columns', 'trace', 'histogram', 'countRate', 'elapsed', 'mode', 'kind'};
if ~isstruct(r) || ~isscalar(r) || ~all(isfield(r, needed))
  error('korvane:notResult', ...
    '%s: the first input must be a result struct of korvane_measure, korvane_read or korvane_import.', caller);
end
