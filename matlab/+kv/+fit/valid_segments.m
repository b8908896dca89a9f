function segments = valid_segments(r)
%VALID_SEGMENTS  The segments of result r that its valid flags keep (all
%   of them without flags); an empty struct array when r has no segments
%   with a G.
segments = struct('G', {});
if ~isfield(r, 'segments') || ~isstruct(r.segments) || isempty(r.segments) || ~isfield(r.segments, 'G')
  return;
end
kept = true(1, numel(r.segments));
if isfield(r, 'valid') && numel(r.valid) == numel(r.segments)
  kept = logical(r.valid(:)');
end
segments = r.segments(kept);
