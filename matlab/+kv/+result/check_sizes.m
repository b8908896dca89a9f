function check_sizes(file, r)
%CHECK_SIZES  Refuses a saved result struct whose parts do not fit
%   together: tau L x 1, G and Gsem L x C, C column labels, the trace's
%   time n x 1 and rate n x 2, a histogram of two columns, countRate 1 x 2,
%   a scalar elapsed, text mode and kind (and settings, started and
%   module when there), a scalar binTime and partial when there, and per
%   segment one entry of valid (true or false), one G of L x C, a countRate
%   of 1 x 2 and a scalar elapsed.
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
if ~isempty(why)
  error('korvane:importFormat', 'korvane_import: the struct r in %s is not a whole result: %s.', file, why);
end
