function text = origin(r)
%ORIGIN  Where result r came from, in words: the recorded file, every
%   source of a korvane_average result ('average of 3: a.ptu, b.ptu,
%   c.ptu'), or when the measurement started; '' when r says nothing.
text = '';
if isfield(r, 'sources') && iscell(r.sources) && ~isempty(r.sources)
  names = r.sources(cellfun(@ischar, r.sources));
  text = sprintf('average of %d: %s', numel(r.sources), strjoin(names, ', '));
elseif isfield(r, 'file') && ischar(r.file) && ~isempty(r.file)
  text = r.file;
elseif isfield(r, 'started') && ischar(r.started) && ~isempty(r.started)
  text = ['measurement started ' r.started];
end
