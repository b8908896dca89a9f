function check_fit(r, caller)
%CHECK_FIT  Refuses anything but a result struct with a lag axis and
%   a correlation of matching size: korvane:fit:notResult, or
%   korvane:plot:notResult when caller is 'korvane_plot'.
ok = isstruct(r) && numel(r) == 1 && isfield(r, 'tau') && isfield(r, 'G') && ...
  isnumeric(r.tau) && isnumeric(r.G) && isvector(r.tau) && ~isempty(r.tau) && ...
  size(r.G, 1) == numel(r.tau) && ndims(r.G) == 2;
if ok && isfield(r, 'Gsem') && ~isempty(r.Gsem)
  ok = isnumeric(r.Gsem) && isequal(size(r.Gsem), size(r.G));
end
if ~ok
  error(['korvane:' strrep(caller, 'korvane_', '') ':notResult'], ...
    [caller ': the first input must be one result struct with tau (L x 1, s) and G ' ...
     '(L x C), and Gsem of the size of G if any, as korvane_measure returns it']);
end
