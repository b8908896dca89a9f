function drop_private_folder(folder)
%DROP_PRIVATE_FOLDER  Takes a private_folder copy off the path and deletes it.
rmpath(folder);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(folder, 's');
