function folder = private_folder(distFolder)
%PRIVATE_FOLDER  A fresh folder on the path with a copy of the
%   distribution's private helpers and, beside them, call_private(NAME,
%   ...), which calls the private function NAME: only a function in the
%   folder above private/ may. Remove it with drop_private_folder.
folder = tempname();
mkdir(folder);
copyfile(fullfile(distFolder, 'private'), fullfile(folder, 'private'));
fid = fopen(fullfile(folder, 'call_private.m'), 'w');
fprintf(fid, 'function varargout = call_private(name, varargin)\n');
fprintf(fid, '[varargout{1:max(nargout, 1)}] = feval(name, varargin{:});\n');
fclose(fid);
addpath(folder);
