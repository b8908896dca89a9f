function folder = layer_folder(distFolder)
%LAYER_FOLDER  A fresh copy of the distribution folder's module, its .m
%   files and their package +kv, with the virtual correlator beside the
%   module, put on the path as a user installs it. Returns its path.
folder = tempname();
mkdir(folder);
copyfile(fullfile(distFolder, ['korvane.' mexext]), folder);
copyfile(fullfile(distFolder, '*.m'), folder);
copyfile(fullfile(distFolder, 'VERSION'), folder);
copyfile(fullfile(distFolder, '+kv'), fullfile(folder, '+kv'));
copyfile(fullfile(distFolder, 'virtual-correlator', 'Flex02-01DC.dll'), folder);
addpath(folder);
