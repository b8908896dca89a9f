function text = measure_module()
%MEASURE_MODULE  korvane's version line and the library file it loads.
banner = evalc('korvane');
version = regexp(banner, 'korvane \S+(?=:)', 'match', 'once');
if isempty(version)
  version = 'korvane';
end
text = [version ', library ' fullfile(fileparts(which('korvane')), 'Flex02-01DC.dll')];
