function kept(action, varargin)
%KEPT  The entries of the files korvane_correlate of several files has
%   done, kept where its clean-up finds them when Ctrl-C ends the call.
%   kv.correlate.kept('begin', count)    a call of count files begins
%   kv.correlate.kept('add', k, entry)   file k is done
%   kv.correlate.kept('end')             the call returns its result
%   kv.correlate.kept('interrupted')     the clean-up: a call that did not
%     end puts the entries done, in the order of the files, in the variable
%     korvane_partial of the base workspace and says so.
persistent entries active total
switch action
  case 'begin'
    total = varargin{1};
    entries = cell(1, total);
    active = true;
  case 'add'
    if ~isempty(active) && active
      entries{varargin{1}} = varargin{2};
    end
  case 'end'
    active = false;
    entries = {};
  case 'interrupted'
    if isempty(active) || ~active
      return;
    end
    active = false;
    done = entries(~cellfun('isempty', entries));
    entries = {};
    if isempty(done)
      fprintf('korvane_correlate: interrupted before any of the %d files was done; nothing is kept.\n', total);
      return;
    end
    try
      assignin('base', 'korvane_partial', [done{:}]);
      fprintf(['korvane_correlate: interrupted after %d of %d files; the entries of the files done are ' ...
        'in the variable korvane_partial.\n'], numel(done), total);
    catch
      fprintf('korvane_correlate: interrupted; the files done could not be kept: %s\n', lasterr());
    end
end
