function text = module()
%MODULE  korvane's version line and the library file it loads.
banner = evalc('korvane');
version = regexp(banner, 'korvane \S+(?=:)', 'match', 'once');
if isempty(version)
  version = 'korvane';
end
device = kv.device.facts();
text = [version ', library ' fullfile(fileparts(which('korvane')), device.libraryFile)];
