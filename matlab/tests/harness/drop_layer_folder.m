function drop_layer_folder(folder)
%DROP_LAYER_FOLDER  Unloads the module of a layer_folder copy, takes the
%   folder off the path and deletes it.
clear korvane
rmpath(folder);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(folder, 's');
