function failures = check_export_full_disk(distFolder)
%CHECK_EXPORT_FULL_DISK  korvane_export on a full disk raises
%   korvane:exportFailed naming the file, leaves no partial file, and keeps
%   a good file of the same name as it was; with room it replaces it. The
%   disk is a small tmpfs mounted for the test (as root); where mounting is
%   refused those cases are left out, saying so. Links to /dev/full are
%   always tried: the export fails and the device stays a device.
failures = 0;
folder = layer_folder(distFolder);
good = korvane_measure(1, 'Mode', 'single', 'Kind', 'auto', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=3', 'Progress', false);
other = korvane_measure(1, 'Mode', 'single', 'Kind', 'auto', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=4', 'Progress', false);
goodPair = korvane_measure(1, 'Mode', 'dual', 'Kind', 'cross', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=5', 'Progress', false);
otherPair = korvane_measure(1, 'Mode', 'dual', 'Kind', 'cross', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=6', 'Progress', false);
cases = {
  % file, the good result, another result
  'single.csv', good, other
  'pair.csv', goodPair, otherPair   % a set of two files
  'single.asc', good, other
  'single.fcs', good, other
  'single.mat', good, other
};

disk = tempname();
mkdir(disk);
[status, output] = system(sprintf('mount -t tmpfs -o size=256k korvane-full "%s" 2>&1', disk));
if status ~= 0
  fprintf('SKIP the full file system: mounting a tmpfs was refused (%s); only /dev/full is tried\n', strtrim(output));
else
  unmount = onCleanup(@() system(sprintf('umount "%s"', disk)));
  for p = 1:size(cases, 1)
    file = fullfile(disk, cases{p, 1});

    % No file before: nothing is left behind.
    empty_disk(disk);
    fill(disk, 0);
    [identifier, message] = error_of(@() korvane_export(cases{p, 2}, file));
    failures = expect(failures, strcmp(identifier, 'korvane:exportFailed') && ~isempty(strfind(message, disk)) && ...
      isequal(listing(disk), {'filler'}), ...
      sprintf('%s on a full disk: korvane:exportFailed naming the file, nothing left (%s: %s; left %s)', ...
      cases{p, 1}, identifier, message, strjoin(listing(disk), ' ')));

    % A good file before, a disk full or with room for part of the export.
    for room = [0 8192]
      empty_disk(disk);
      written = korvane_export(cases{p, 2}, file);
      before = cellfun(@read_bytes, written, 'UniformOutput', false);
      fill(disk, room);
      [identifier, message] = error_of(@() korvane_export(cases{p, 3}, file));
      after = cellfun(@read_bytes, written, 'UniformOutput', false);
      names = sort([strip_folder(written) {'filler'}]);
      failures = expect(failures, strcmp(identifier, 'korvane:exportFailed') && isequal(before, after) && ...
        isequal(listing(disk), names), ...
        sprintf('%s over a good file, %d bytes free: korvane:exportFailed, the good file unchanged, no partial file (%s; left %s)', ...
        cases{p, 1}, room, identifier, strjoin(listing(disk), ' ')));
    end

    % With room again the export replaces the good file.
    delete(fullfile(disk, 'filler'));
    [identifier, message] = error_of(@() korvane_export(cases{p, 3}, file));
    q = korvane_import(file);
    failures = expect(failures, isempty(identifier) && same_g(q, cases{p, 3}) && ...
      isequal(listing(disk), sort(strip_folder(written))), ...
      sprintf('%s with room: the good file replaced by the new one, nothing else left (%s)', cases{p, 1}, message));
  end
  empty_disk(disk);

  % Through a link the file it names is replaced, and the link stays.
  target = fullfile(disk, 'target.asc');
  korvane_export(good, target);
  system(sprintf('ln -s target.asc "%s"', fullfile(disk, 'link.asc')));
  korvane_export(other, fullfile(disk, 'link.asc'));
  q = korvane_import(target);
  [~, linked] = system(sprintf('readlink "%s"', fullfile(disk, 'link.asc')));
  failures = expect(failures, same_g(q, other) && strcmp(strtrim(linked), 'target.asc'), ...
    'an export through a link replaces the file it names and keeps the link');
  empty_disk(disk);
  clear unmount
end
rmdir(disk);

% A device cannot be replaced: it is written to, and refuses.
work = tempname();
mkdir(work);
extensions = {'.csv', '.asc', '.fcs', '.mat'};
for e = 1:numel(extensions)
  link = fullfile(work, ['full' extensions{e}]);
  system(sprintf('ln -s /dev/full "%s"', link));
  [identifier, message] = error_of(@() korvane_export(good, link));
  [~, kind] = system('stat -c %F /dev/full');
  failures = expect(failures, strcmp(identifier, 'korvane:exportFailed') && ~isempty(strfind(message, link)) && ...
    strcmp(strtrim(kind), 'character special file') && isequal(listing(work), {['full' extensions{e}]}), ...
    sprintf('%s to a link to /dev/full: korvane:exportFailed naming the file, /dev/full still a device, nothing left (%s: %s)', ...
    extensions{e}, identifier, message));
  delete(link);
end
rmdir(work);
drop_layer_folder(folder);
fprintf('%d failed\n', failures);


function same = same_g(q, r)
% The reached lags' G of the file read back agree with the result's.
a = q.G(~isnan(q.G));
b = r.G(~isnan(r.G));
same = isequal(size(a), size(b)) && max(abs(a - b)) < 1e-9;


function empty_disk(disk)
names = listing(disk);
for n = 1:numel(names)
  delete(fullfile(disk, names{n}));
end


function fill(disk, room)
% Fills the disk up to room bytes (whole pages of the tmpfs).
reserve = fullfile(disk, 'reserve');
if room > 0
  system(sprintf('head -c %d /dev/zero > "%s"', room, reserve));
end
system(sprintf('head -c 100000000 /dev/zero > "%s" 2>/dev/null', fullfile(disk, 'filler')));
if room > 0
  delete(reserve);
end


function names = listing(folder)
% Every name in the folder, hidden ones too, sorted.
entries = dir(folder);
names = sort({entries(~[entries.isdir]).name});


function names = strip_folder(files)
names = cell(size(files));
for k = 1:numel(files)
  [~, name, extension] = fileparts(files{k});
  names{k} = [name extension];
end


function bytes = read_bytes(file)
id = fopen(file, 'r');
bytes = fread(id, Inf, 'uint8=>uint8');
fclose(id);
