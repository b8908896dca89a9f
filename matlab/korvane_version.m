function [release, about] = korvane_version()
%KORVANE_VERSION  The version of korvane, the build it runs and the library it loads.
%
%   korvane_version prints the version, the platform, how the module
%   reaches the correlator's library and, when that library is the virtual
%   correlator, its version.
%   release = korvane_version returns the version, such as '1.0.0'
%   ('unknown' when the VERSION file that comes with the layer is missing).
%   [release, about] = korvane_version also returns a struct:
%
%     version            the release, as above
%     host               the program that runs the layer, such as
%                        'GNU Octave 7.3.0' or 'MATLAB 9.14.0.2206163'
%     platform           the build's platform: computer() and the module's
%                        extension, such as 'x86_64-pc-linux-gnu, mex' or
%                        'PCWIN64, mexw64'
%     module             the compiled module on the path ('' when there is
%                        none)
%     library            the correlator's library beside it, Flex02-01DC.dll
%                        ('' when there is none)
%     process            'in process' when the module loads the library
%                        itself, 'helper' when 64-bit MATLAB runs the
%                        vendor's 32-bit library in korvane_helper32.exe, ''
%                        without a library
%     virtualCorrelator  the virtual correlator's version when the library
%                        is the virtual correlator's, '' for the vendor's
%
%   Nothing is loaded or started: the module and the library are only read
%   as files. The banner of korvane (called with nothing) names the
%   release of the module's commands, which stays 1.0 while they do not
%   change.
%
%   Every file korvane_export writes records the version that wrote it.
%
%   See also KORVANE, KORVANE_EXPORT.
here = fileparts(mfilename('fullpath'));
release = version_of(here);
if nargout == 1
  return;
end
about.version = release;
if exist('OCTAVE_VERSION', 'builtin')
  about.host = ['GNU Octave ' OCTAVE_VERSION()];
else
  about.host = ['MATLAB ' version()];
end
about.platform = [computer() ', ' mexext()];
about.module = module_file();
about.library = '';
about.process = '';
about.virtualCorrelator = '';
if ~isempty(about.module)
  device = kv.device.facts();
  library = fullfile(fileparts(about.module), device.libraryFile);
  if exist(library, 'file') == 2
    about.library = library;
    bytes = file_bytes(library);
    about.process = 'in process';
    if strcmp(mexext(), 'mexw64') && pe_machine(bytes) == hex2dec('14c')
      about.process = 'helper';
    end
    about.virtualCorrelator = virtual_version(bytes);
  end
end
if nargout == 0
  print_about(about);
  clear release;
end


function found = version_of(here)
% VERSION beside this file (a distribution, the Octave package), else at the
% top of the source tree.
found = 'unknown';
candidates = {fullfile(here, 'VERSION'), fullfile(fileparts(here), 'VERSION')};
for k = 1:numel(candidates)
  if exist(candidates{k}, 'file') == 2
    text = strtrim(fileread(candidates{k}));
    if ~isempty(regexp(text, '^\d+\.\d+\.\d+\S*$', 'once'))
      found = text;
      return;
    end
  end
end


function file = module_file()
% The compiled korvane on the path: the file which() names when it is not
% the help file korvane.m, else a module beside the help file.
file = '';
found = which('korvane');
if isempty(found)
  return;
end
[folder, ~, extension] = fileparts(found);
if ~strcmpi(extension, '.m')
  file = found;
  return;
end
for name = {['korvane.' mexext()], 'korvane.dll'}
  candidate = fullfile(folder, name{1});
  if exist(candidate, 'file')
    file = candidate;
    return;
  end
end


function bytes = file_bytes(file)
bytes = zeros(1, 0, 'uint8');
fid = fopen(file, 'r');
if fid < 0
  return;
end
bytes = fread(fid, Inf, '*uint8')';
fclose(fid);


function machine = pe_machine(bytes)
% The machine field of a Windows executable's header: 14c for 32-bit x86,
% 8664 for x86-64; 0 for anything else.
machine = 0;
if numel(bytes) < 64 || bytes(1) ~= 'M' || bytes(2) ~= 'Z'
  return;
end
header = double(bytes(61:64)) * [1; 256; 65536; 16777216];
if numel(bytes) < header + 6 || ~isequal(char(bytes(header + (1:4))), ['PE' 0 0])
  return;
end
machine = double(bytes(header + 5)) + 256 * double(bytes(header + 6));


function found = virtual_version(bytes)
% The virtual correlator carries its version in a marker string; the
% vendor's library has none.
found = '';
marker = 'korvane-virtual-correlator-version=';
at = strfind(char(bytes), marker);
if isempty(at)
  return;
end
text = char(bytes(at(1) + numel(marker):min(end, at(1) + numel(marker) + 40)));
found = regexp(text, '^[0-9A-Za-z.+-]+', 'match', 'once');


function print_about(about)
fprintf('korvane %s\n', about.version);
fprintf('  host      %s (%s)\n', about.host, about.platform);
if isempty(about.module)
  fprintf('  module    none on the path (build_korvane builds one)\n');
  return;
end
fprintf('  module    %s\n', about.module);
if isempty(about.library)
  fprintf('  library   none beside the module\n');
  return;
end
if strcmp(about.process, 'helper')
  fprintf('  library   %s, 32-bit, through korvane_helper32.exe\n', about.library);
else
  fprintf('  library   %s, in process\n', about.library);
end
if isempty(about.virtualCorrelator)
  fprintf('  the library is not the virtual correlator''s\n');
else
  fprintf('  virtual correlator %s\n', about.virtualCorrelator);
end
