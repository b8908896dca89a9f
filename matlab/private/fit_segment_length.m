function len = fit_segment_length(r, elapsed)
%FIT_SEGMENT_LENGTH  The measurement time of the shortest valid segment (s),
%   or the whole elapsed time without segments, Inf when neither is known.
len = Inf;
if isfield(r, 'segments') && isstruct(r.segments) && ~isempty(r.segments) && isfield(r.segments, 'elapsed')
  kept = true(1, numel(r.segments));
  if isfield(r, 'valid') && numel(r.valid) == numel(r.segments)
    kept = logical(r.valid(:)');
  end
  times = [r.segments(kept).elapsed];
  if ~isempty(times)
    len = min(times);
  end
elseif isfinite(elapsed)
  len = elapsed;
end
