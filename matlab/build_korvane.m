function file = build_korvane(outputFolder)
%BUILD_KORVANE  Build the korvane module from its sources with this host's mex.
%
%   build_korvane builds korvane.<mexext> into the folder of this file, with
%   the mex command of the host it runs in (MATLAB's or GNU Octave's), for
%   this platform.
%   build_korvane(outputFolder) builds it into outputFolder instead.
%   file = build_korvane(...) returns the full path of the module it built.
%
%   The sources are the src folder beside this file (a distribution) or the
%   src folder of the source tree (one level up); src/module_files.txt lists
%   them. MATLAB needs a C++17
%   compiler set up for mex (mex -setup C++); GNU Octave needs its
%   development files (mkoctfile) and g++.
%
%   The module loads Flex02-01DC.dll from its own folder: put the vendor's
%   library, or the virtual correlator's, beside the module built.
%
%   In 64-bit MATLAB on Windows it builds korvane.mexw64, which runs the
%   vendor's 32-bit Flex02-01DC.dll in a helper program, korvane_helper32.exe:
%   build_korvane places the helper (from the folder of this file) beside the
%   module it built. A 64-bit Flex02-01DC.dll beside the module is loaded
%   directly instead.
%
%   The environment variable KORVANE_CXXFLAGS adds compiler options to a
%   build with g++ or clang, for example '-Wall -Wextra -Werror'.
%
%   See also KORVANE, MEX, MEXEXT.

here = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outputFolder)
  outputFolder = here;
end
if ~exist(outputFolder, 'dir')
  error('build_korvane:noFolder', 'build_korvane: the output folder %s does not exist.', outputFolder);
end

sourceFolder = findSources(here);
[sources, exports] = moduleFiles(sourceFolder);
isOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
file = fullfile(outputFolder, ['korvane.' mexext]);

% A module that is loaded cannot be replaced safely; clearing it also
% releases the correlator it holds.
clear('korvane');

if isOctave
  [arguments, restore] = octaveArguments(sourceFolder, file, exports);
else
  restore = [];
  arguments = matlabArguments(sourceFolder, outputFolder);
end

fprintf('build_korvane: building %s from %s\n', file, sourceFolder);
try
  mex(arguments{:}, sources{:});
catch
  failure = lasterr();
  restoreEnvironment(restore);
  error('build_korvane:failed', 'build_korvane: the build failed:\n%s', failure);
end
restoreEnvironment(restore);

if ~exist(file, 'file')
  error('build_korvane:failed', 'build_korvane: mex reported success but %s is not there.', file);
end
fprintf('build_korvane: built %s\n', file);
if onWindows64()
  placeHelper(here, outputFolder);
end
device = kv.device.facts();
if ~exist(fullfile(outputFolder, device.libraryFile), 'file')
  fprintf(['build_korvane: put %s (the vendor''s, or the virtual ' ...
           'correlator''s) beside it before calling korvane.\n'], device.libraryFile);
end


function folder = findSources(here)
candidates = {fullfile(here, 'src'), fullfile(fileparts(here), 'src')};
for i = 1:numel(candidates)
  if exist(fullfile(candidates{i}, 'module_files.txt'), 'file')
    folder = candidates{i};
    return;
  end
end
error('build_korvane:noSources', ...
  'build_korvane: the sources are neither in %s nor in %s.', candidates{1}, candidates{2});


function [sources, exports] = moduleFiles(folder)
% The module's files as src/module_files.txt lists them, the one list the
% CMake build reads too: every "source" line, this platform's "windows" and
% "windows32" or "windows64" lines, or its "posix" lines, and the "export"
% names.
if onWindows64()
  platformKinds = {'windows', 'windows64'};
elseif ispc
  platformKinds = {'windows', 'windows32'};
else
  platformKinds = {'posix'};
end
listFile = fullfile(folder, 'module_files.txt');
fid = fopen(listFile, 'r');
if fid < 0
  error('build_korvane:noSources', 'build_korvane: cannot read %s.', listFile);
end
sources = {};
exports = {};
line = fgetl(fid);
while ischar(line)
  parts = regexp(strtrim(line), '^([a-z0-9]+) +(\S+)$', 'tokens', 'once');
  if ~isempty(parts)
    if strcmp(parts{1}, 'source') || any(strcmp(parts{1}, platformKinds))
      sources{end + 1} = fullfile(folder, strrep(parts{2}, '/', filesep)); %#ok<AGROW>
    elseif strcmp(parts{1}, 'export')
      exports{end + 1} = parts{2}; %#ok<AGROW>
    end
  end
  line = fgetl(fid);
end
fclose(fid);


function answer = onWindows64()
% A 64-bit host on Windows (MATLAB's mexw64, or a 64-bit Octave).
[ignored, largestArray] = computer();
answer = ispc && largestArray > 2^32;


function placeHelper(here, outputFolder)
% korvane.mexw64 starts korvane_helper32.exe from its own folder.
helper = 'korvane_helper32.exe';
target = fullfile(outputFolder, helper);
source = fullfile(here, helper);
if exist(source, 'file') && ~strcmp(source, target)
  [copied, reason] = copyfile(source, target, 'f');
  if ~copied
    error('build_korvane:noHelper', 'build_korvane: could not copy %s to %s (%s).', source, outputFolder, reason);
  end
end
device = kv.device.facts();
if exist(target, 'file')
  fprintf('build_korvane: %s is beside the module, for the 32-bit %s\n', helper, device.libraryFile);
else
  fprintf(['build_korvane: %s is not beside the module: copy it from the korvane ' ...
           'distribution for the vendor''s 32-bit %s.\n'], helper, device.libraryFile);
end


function [arguments, restore] = octaveArguments(sourceFolder, file, exports)
% Octave's mex runs mkoctfile, which runs the C++ compiler Octave was built
% with.
try
  compiler = strtrim(mkoctfile('-p', 'CXX'));
  flags = strtrim(mkoctfile('-p', 'CXXFLAGS'));
catch
  error('build_korvane:noCompiler', ...
    ['build_korvane: Octave''s mex does not work here (%s).\n' ...
     'Install Octave''s development files, which bring mkoctfile and mex.h: ' ...
     'apt-get install liboctave-dev on Debian and Ubuntu.'], lasterr());
end
[status, reply] = system([compiler ' --version']);
if status ~= 0
  error('build_korvane:noCompiler', ...
    ['build_korvane: Octave''s C++ compiler "%s" does not run (%s).\n' ...
     'Install it (apt-get install g++ on Debian and Ubuntu).'], compiler, strtrim(reply));
end
arguments = {['-I' sourceFolder], '-o', file};
restore = [];
if ~ispc && ~ismac && ~isempty(regexp(reply, 'g\+\+|GCC|Free Software Foundation', 'once'))
  % Export the gateway only, and keep the module unloadable by clear.
  mapFile = [tempname() '.map'];
  fid = fopen(mapFile, 'w');
  fprintf(fid, '{\n  global: %s;\n  local: *;\n};\n', strjoin(exports, '; '));
  fclose(fid);
  arguments{end + 1} = ['-Wl,--version-script=' mapFile];
  restore.CXXFLAGS = getenv('CXXFLAGS');
  restore.mapFile = mapFile;
  setenv('CXXFLAGS', [flags ' -std=gnu++17 -fno-gnu-unique ' getenv('KORVANE_CXXFLAGS')]);
end


function arguments = matlabArguments(sourceFolder, outputFolder)
compiler = [];
try
  compiler = mex.getCompilerConfigurations('C++', 'Selected');
catch
  compiler = [];
end
if isempty(compiler)
  error('build_korvane:noCompiler', ...
    ['build_korvane: no C++ compiler is set up for mex.\n' ...
     'Run  mex -setup C++  and choose a C++17 compiler (on Windows MinGW-w64 ' ...
     'or Microsoft Visual C++), then run build_korvane again.']);
end
arguments = {['-I' sourceFolder], '-outdir', outputFolder, '-output', 'korvane'};
if ~isempty(strfind(lower(compiler(1).ShortName), 'msvc'))
  arguments{end + 1} = 'COMPFLAGS=$COMPFLAGS /std:c++17';
else
  arguments{end + 1} = ['CXXFLAGS=$CXXFLAGS -std=c++17 ' getenv('KORVANE_CXXFLAGS')];
end
if isunix && ~ismac
  arguments{end + 1} = '-ldl';
end


function restoreEnvironment(restore)
if isempty(restore)
  return;
end
setenv('CXXFLAGS', restore.CXXFLAGS);
if exist(restore.mapFile, 'file')
  delete(restore.mapFile);
end
