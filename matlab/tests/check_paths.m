function check_paths()
%CHECK_PATHS  Puts the checks' folders on the path: the harness and one
%   folder an area of the layer. The fixtures (among them a stand-in
%   korvane.m) stay off it.
here = fileparts(mfilename('fullpath'));
areas = {'harness', 'device', 'options', 'measure', 'result', 'correlate', 'formats', 'fit', 'plot', 'live', 'examples'};
for k = numel(areas):-1:1
  addpath(fullfile(here, areas{k}));
end
