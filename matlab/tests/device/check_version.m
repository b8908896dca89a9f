function failures = check_version(distFolder)
%CHECK_VERSION  korvane_version from a copy of the distribution folder:
%   the version of its VERSION file, the module and the library beside it,
%   in process, the virtual correlator's version read from its library (and
%   none for another library or without one), what it prints; every export
%   and .mat file names the version that wrote it and still reads back.
failures = 0;
folder = layer_folder(distFolder);
cleanup = onCleanup(@() drop_layer_folder(folder));
expected = strtrim(fileread(fullfile(distFolder, 'VERSION')));
library = fullfile(folder, 'Flex02-01DC.dll');

[release, about] = korvane_version();
failures = expect(failures, strcmp(release, expected) && ~isempty(regexp(release, '^\d+\.\d+\.\d+', 'once')), ...
  sprintf('korvane_version gives the version of VERSION (%s, expected %s)', release, expected));
failures = expect(failures, strcmp(about.module, fullfile(folder, ['korvane.' mexext])) && ...
  strcmp(about.library, library) && strcmp(about.process, 'in process') && ...
  ~isempty(strfind(about.platform, mexext)) && strncmp(about.host, 'GNU Octave', 10), ...
  'the module on the path, the library beside it, in process, the platform and the host');
failures = expect(failures, strcmp(about.virtualCorrelator, expected), ...
  sprintf('the virtual correlator''s version read from its library (%s)', about.virtualCorrelator));
printed = evalc('korvane_version');
failures = expect(failures, ~isempty(strfind(printed, ['korvane ' expected])) && ...
  ~isempty(strfind(printed, ['virtual correlator ' expected])) && isempty(strfind(printed, 'ans')), ...
  'korvane_version without outputs prints the version and the virtual correlator''s, and returns nothing');

helpText = evalc('help korvane_version');
readme = fileread(fullfile(distFolder, 'README.txt'));
failures = expect(failures, ~isempty(strfind(helpText, 'KORVANE_VERSION  The version of korvane')) && ...
  ~isempty(strfind(helpText, 'virtualCorrelator')) && ~isempty(strfind(helpText, 'helper')) && ...
  ~isempty(strfind(readme, 'korvane_version.m')), ...
  'help korvane_version names its fields, and the distribution''s README lists it');

% Exports, written by the version that wrote them, and read back.
r = korvane_measure(0.5, 'Settings', 'clock=virtual step=0.25 seed=2', 'Segments', 1);
work = tempname();
mkdir(work);
written = {'run.csv', 'run.asc', 'run.fcs'};
for k = 1:numel(written)
  file = fullfile(work, written{k});
  korvane_export(r, file);
  back = korvane_import(file);
  failures = expect(failures, ~isempty(strfind(fileread(file), ['written by korvane ' expected])) && ...
    size(back.G, 1) > 100 && strcmp(back.module, r.module) && strcmp(back.mode, r.mode), ...
    sprintf('%s names the version that wrote it and reads back as it was', written{k}));
end
korvane_export(r, fullfile(work, 'run.mat'));
saved = load(fullfile(work, 'run.mat'));
back = korvane_import(fullfile(work, 'run.mat'));
failures = expect(failures, isfield(saved, 'korvaneVersion') && strcmp(saved.korvaneVersion, expected) && ...
  isequaln(back.G, r.G), 'a .mat file holds korvaneVersion and reads back as it was');
confirm_recursive_rmdir(false);
rmdir(work, 's');

% Another library beside the module, then none; a layer without VERSION.
clear korvane;
copyfile(fullfile(folder, ['korvane.' mexext]), library, 'f');
[~, about] = korvane_version();
failures = expect(failures, isempty(about.virtualCorrelator) && strcmp(about.process, 'in process'), ...
  'a library that is not the virtual correlator''s has no virtual correlator version');
delete(library);
[~, about] = korvane_version();
failures = expect(failures, isempty(about.library) && isempty(about.process) && isempty(about.virtualCorrelator), ...
  'without a library beside the module there is none to describe');
delete(fullfile(folder, 'VERSION'));
failures = expect(failures, strcmp(korvane_version(), 'unknown'), 'a layer without its VERSION file says unknown');
