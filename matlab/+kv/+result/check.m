function check(r, purpose, caller, where)
%CHECK  Refuses r unless it is a result struct (kv.result.make) fit for
%   purpose:
%     'export'   korvane_export: one struct with the fields a file is made of
%                (tau, G, Gsem, columns, trace, histogram, countRate,
%                elapsed, mode, kind): korvane:notResult
%     'average'  korvane_average: those and segments and valid;
%                korvane:notResult naming input number where
%     'import'   korvane_import of a saved r: the fields of 'export', then
%                every field of the result in its size (as kv.result.make
%                gives them); korvane:notResult, then korvane:importFormat
%                naming the file where and the first field that does not fit
%     'fit'      korvane_fit, korvane_calibrate, korvane_plot, korvane_fccs:
%                one struct with tau (L x 1) and G (L x C), and Gsem of the
%                size of G if any; korvane:<caller without korvane_>:notResult
%   caller is the public function the refusal names.
fileFields = {'tau', 'G', 'Gsem', 'columns', 'trace', 'histogram', 'countRate', 'elapsed', 'mode', 'kind'};
switch purpose
  case 'export'
    if ~is_one_struct(r) || ~all(isfield(r, fileFields))
      error('korvane:notResult', ...
        '%s: the first input must be a result struct of korvane_measure, korvane_read or korvane_import.', caller);
    end
  case 'average'
    if ~is_one_struct(r) || ~all(isfield(r, [fileFields {'segments', 'valid'}]))
      error('korvane:notResult', ...
        '%s: input %d is not a result struct of korvane_measure, korvane_correlate or korvane_import.', caller, where);
    end
  case 'import'
    kv.result.check(r, 'export', caller);
    why = misfit(r);
    if ~isempty(why)
      error('korvane:importFormat', '%s: the struct r in %s is not a whole result: %s.', caller, where, why);
    end
  case 'fit'
    ok = is_one_struct(r) && isfield(r, 'tau') && isfield(r, 'G') && ...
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
end


function yes = is_one_struct(r)
yes = isstruct(r) && isscalar(r);


function why = misfit(r)
% The first field of r that is not as kv.result.make describes it ('' when
% every one is): the optional ones (settings, started, module, binTime,
% partial) only when there.
why = '';
if ~all(isfield(r, {'segments', 'valid'}))
  why = 'segments or valid is missing';
elseif ~isnumeric(r.tau) || (~isempty(r.tau) && size(r.tau, 2) ~= 1)
  why = 'tau is not a column of lag times';
elseif ~isnumeric(r.G) || ndims(r.G) ~= 2 || size(r.G, 1) ~= numel(r.tau)
  why = 'G has not one row per lag';
elseif ~isnumeric(r.Gsem) || ~isequal(size(r.Gsem), size(r.G))
  why = 'Gsem is not of the size of G';
elseif ~iscellstr(r.columns) || numel(r.columns) ~= size(r.G, 2)
  why = 'columns has not one label per column of G';
elseif ~isstruct(r.trace) || ~all(isfield(r.trace, {'time', 'rate'})) || ~isnumeric(r.trace.time) || ...
    ~isnumeric(r.trace.rate) || size(r.trace.time, 2) ~= 1 || ...
    ~isequal(size(r.trace.rate), [numel(r.trace.time) 2])
  why = 'trace.time and trace.rate do not fit together';
elseif ~isstruct(r.histogram) || ~isfield(r.histogram, 'counts') || ~isnumeric(r.histogram.counts) || ...
    size(r.histogram.counts, 2) ~= 2
  why = 'histogram.counts has not two columns';
elseif ~isnumeric(r.countRate) || ~isequal(size(r.countRate), [1 2])
  why = 'countRate is not 1 x 2';
elseif ~isnumeric(r.elapsed) || ~isscalar(r.elapsed)
  why = 'elapsed is not a number';
elseif ~ischar(r.mode) || ~ischar(r.kind)
  why = 'mode or kind is not text';
elseif ~all(cellfun(@(name) ~isfield(r, name) || ischar(r.(name)), {'settings', 'started', 'module'}))
  why = 'settings, started or module is not text';
elseif ~all(cellfun(@(name) ~isfield(r, name) || ((isnumeric(r.(name)) || islogical(r.(name))) && isscalar(r.(name))), ...
    {'binTime', 'partial'}))
  why = 'binTime or partial is not one number';
elseif ~isstruct(r.segments) || ~isfield(r.segments, 'G') || numel(r.valid) ~= numel(r.segments)
  why = 'valid has not one entry per segment';
elseif ~(islogical(r.valid) || isnumeric(r.valid)) || ~all(r.valid(:) == 0 | r.valid(:) == 1)
  why = 'valid is not true or false for each segment';
else
  for s = 1:numel(r.segments)
    segment = r.segments(s);
    if ~isnumeric(segment.G) || ~isequal(size(segment.G), size(r.G))
      why = sprintf('segment %d has a G of another size than G', s);
    elseif isfield(segment, 'countRate') && (~isnumeric(segment.countRate) || ~isequal(size(segment.countRate), [1 2]))
      why = sprintf('segment %d has a countRate that is not 1 x 2', s);
    elseif isfield(segment, 'elapsed') && (~isnumeric(segment.elapsed) || ~isscalar(segment.elapsed))
      why = sprintf('segment %d has an elapsed that is not a number', s);
    end
    if ~isempty(why)
      break;
    end
  end
end
