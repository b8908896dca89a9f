function folder = virtual_module(distFolder)
%VIRTUAL_MODULE  Puts korvane with the virtual correlator beside it in a
%   fresh temporary folder and both it and the distribution folder on the
%   path (the folder first, so its module is the one called). Returns the
%   folder; remove it with rmpath and rmdir(folder, 's') when done.
folder = tempname();
mkdir(folder);
copyfile(fullfile(distFolder, ['korvane.' mexext]), folder);
copyfile(fullfile(distFolder, 'korvane.m'), folder);
copyfile(fullfile(distFolder, 'virtual-correlator', 'Flex02-01DC.dll'), folder);
addpath(distFolder);
addpath(folder);
