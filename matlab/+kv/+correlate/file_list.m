function [files, many] = file_list(input)
%FILE_LIST  The photon files korvane_correlate is given: one file,
%   a cell array of files, a folder (its .ptu, .pt3, .h5 and .hdf5 files)
%   or a wildcard such as 'data/*.ptu', in the order given (folders and
%   wildcards: by name). many is true for all but one file named alone,
%   which must exist; files of a list that are missing, or whose names the
%   replay cannot take, fail on their own.
caller = 'korvane_correlate';
if iscell(input)
  if isempty(input) || ~iscellstr(input) || any(cellfun(@(f) size(f, 1) ~= 1, input))
    error('korvane:badFile', '%s: a cell array of files must hold one or more file names.', caller);
  end
  files = input(:)';
  many = true;
elseif ischar(input) && size(input, 1) == 1 && ~isempty(input)
  if exist(input, 'dir') == 7
    files = {};
    for pattern = {'*.ptu', '*.pt3', '*.h5', '*.hdf5', '*.PTU', '*.PT3', '*.H5', '*.HDF5'}
      found = dir(fullfile(input, pattern{1}));
      found = found(~[found.isdir]);
      files = [files cellfun(@(n) fullfile(input, n), {found.name}, 'UniformOutput', false)]; %#ok<AGROW>
    end
    files = sort(unique(files));
    many = true;
    if isempty(files)
      error('korvane:noFiles', '%s: the folder ''%s'' holds no .ptu, .pt3, .h5 or .hdf5 file.', caller, input);
    end
  elseif any(input == '*') || any(input == '?')
    found = dir(input);
    found = found(~[found.isdir]);
    folder = fileparts(input);
    files = sort(cellfun(@(n) fullfile(folder, n), {found.name}, 'UniformOutput', false));
    many = true;
    if isempty(files)
      error('korvane:noFiles', '%s: no file matches ''%s''.', caller, input);
    end
  else
    if exist(input, 'file') ~= 2
      error('korvane:noFile', '%s: there is no file ''%s''; give the path of a photon file.', caller, input);
    end
    files = {input};
    many = false;
  end
else
  error('korvane:badFile', ...
    '%s: the first input must be a photon file''s name, a cell array of them, a folder or a wildcard.', caller);
end
if ~many
  kv.correlate.check_name(files{1});
end
