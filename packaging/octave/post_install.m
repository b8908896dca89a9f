function post_install(desc)
%POST_INSTALL  Run by pkg install: the help file korvane.m joins the module.
%   pkg puts the compiled korvane.mex in the package's folder for this
%   architecture and the .m files in the package's folder. korvane.m must lie
%   beside the module: help korvane reads it there, and the module, not the
%   help file, must answer a call also when the current folder is the
%   package's (as it is while pkg test runs).
modules = dir(fullfile(desc.archprefix, '*', 'korvane.mex'));
if numel(modules) ~= 1
  error('korvane:packageInstall', ...
    'korvane: the package''s build left %d korvane.mex in %s, not one; install it again with pkg install -verbose to see the build.', ...
    numel(modules), desc.archprefix);
end
archFolder = fullfile(desc.archprefix, modules(1).name);
if isfield(modules, 'folder')
  archFolder = modules(1).folder;
end
[moved, reason] = movefile(fullfile(desc.dir, 'korvane.m'), fullfile(archFolder, 'korvane.m'));
if ~moved
  error('korvane:packageInstall', 'korvane: could not put korvane.m beside the module in %s (%s).', ...
    archFolder, reason);
end
