function total = measurement_time(r, elapsed)
%MEASUREMENT_TIME  The measurement time of the valid segments together
%   (s), over which G is normalised, or the whole elapsed time without
%   segments; Inf when neither is known.
total = Inf;
if isfield(r, 'segments') && isstruct(r.segments) && ~isempty(r.segments) && isfield(r.segments, 'elapsed')
  kept = true(1, numel(r.segments));
  if isfield(r, 'valid') && numel(r.valid) == numel(r.segments)
    kept = logical(r.valid(:)');
  end
  times = [r.segments(kept).elapsed];
  if ~isempty(times)
    total = sum(times);
  end
elseif isfinite(elapsed)
  total = elapsed;
end
