function remove_virtual_module(folder, distFolder)
%REMOVE_VIRTUAL_MODULE  Undoes virtual_module: unloads korvane, takes both
%   folders off the path and deletes the temporary one.
clear korvane
rmpath(folder);
rmpath(distFolder);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(folder, 's');
