function failures = check_export_hostile(distFolder, shared, precious, killed)
%CHECK_EXPORT_HOSTILE  korvane_export in a shared folder where another
%   local user has been before: check_message_files.sh runs it as the
%   victim, after the intruder planted in the sticky folder shared a link
%   sample.asc to the victim's file precious (mode 0600), a FIFO pipe.asc
%   and a file colleague.asc of its own (0666), and in killed/1 a file
%   named like a temporary file of the victim's exports; each folder of
%   killed holds what an export loop of the victim ended by kill -9 left,
%   and killed/1 a temporary-looking file of a running process of the
%   victim. An export must keep the mode of the victim's own file, refuse
%   the link, the FIFO (at once) and the colleague's file saying why, leave
%   temporary files only 0600 (or of their target's mode, just before they
%   take its place), and clear the victim's stale ones on the next export
%   to their folder, and nothing else.
failures = 0;
folder = layer_folder(distFolder);
r = korvane_measure(1, 'Mode', 'single', 'Segments', 2, 'Settings', 'clock=virtual step=0.5 seed=3', ...
  'Progress', false);

% The mode of the user's own file is kept; a new file gets the umask's.
own = fullfile(shared, sprintf('own-%d', getpid()));
mkdir(own);
digits = umask(0);   % the mask's octal digits as a decimal number
umask(digits);
mask = base2dec(sprintf('%d', digits), 8);
for extension = {'.asc', '.csv', '.mat', '.fcs'}
  file = fullfile(own, ['kept' extension{1}]);
  korvane_export(r, file);
  fresh = mode_of(file);
  for mode = [384 438 420 256]   % 0600 0666 0644 0400 (read-only: refused)
    system(sprintf('chmod %o "%s"', mode, file));
    [identifier, message] = error_of(@() korvane_export(r, file));
    if mode == 256 && geteuid() ~= 0
      good = strcmp(identifier, 'korvane:exportFile');
    else
      good = isempty(identifier);
    end
    failures = expect(failures, good && mode_of(file) == mode, sprintf( ...
      '%s of mode %o exported over keeps its mode (now %o; %s)', extension{1}, mode, mode_of(file), message));
  end
  failures = expect(failures, fresh == bitand(438, 511 - mask), ...
    sprintf('a new %s file has the mode the umask gives (%o)', extension{1}, fresh));
end

% The intruder's link to the victim's file: refused, the file untouched.
before = read_bytes(precious);
preciousMode = mode_of(precious);
link = fullfile(shared, 'sample.asc');
[identifier, message] = error_of(@() korvane_export(r, link));
failures = expect(failures, strcmp(identifier, 'korvane:exportFile') && ~isempty(strfind(message, 'link')) && ...
  isequal(read_bytes(precious), before) && mode_of(precious) == preciousMode, ...
  sprintf('an export to another user''s link in a shared folder is refused, its target untouched (%s: %s)', ...
  identifier, message));

% The intruder's FIFO: refused at once, never waited on.
started = tic();
[identifier, message] = error_of(@() korvane_export(r, fullfile(shared, 'pipe.asc')));
failures = expect(failures, strcmp(identifier, 'korvane:exportFile') && ~isempty(strfind(message, 'FIFO')) && ...
  toc(started) < 5, sprintf('an export to a FIFO is refused at once (%s: %s)', identifier, message));

% The colleague's file: refused, saying why, left as it was.
colleague = fullfile(shared, 'colleague.asc');
before = read_bytes(colleague);
[identifier, message] = error_of(@() korvane_export(r, colleague));
failures = expect(failures, strcmp(identifier, 'korvane:exportFile') && ~isempty(strfind(message, 'another user')) && ...
  isempty(strfind(message, 'free some space')) && isequal(read_bytes(colleague), before) && mode_of(colleague) == 438, ...
  sprintf('an export over another user''s file is refused saying why, the file kept (%s: %s)', identifier, message));

% What exports ended by kill -9 left (one folder for each kill): 0600
% only, or the mode of the file it was to replace when it was killed just
% before it took its place; and gone after the next export to its folder,
% but for another user's file and one of a process that is still there.
rounds = dir(killed);
rounds = rounds([rounds.isdir] & ~strncmp({rounds.name}, '.', 1));
left = {};
after = {};
wider = {};
for k = 1:numel(rounds)
  round = fullfile(killed, rounds(k).name);
  names = temporaries(round);
  targetMode = mode_of(fullfile(round, 'x.mat'));
  for n = 1:numel(names)
    mode = mode_of(fullfile(round, names{n}));
    if mode ~= 384 && mode ~= targetMode
      wider{end + 1} = sprintf('%s %o', names{n}, mode); %#ok<AGROW>
    end
  end
  left = [left names]; %#ok<AGROW>
  korvane_export(r, fullfile(round, 'x.mat'));
  names = temporaries(round);
  after = [after cellfun(@(f) sprintf('%s, its process %s', f, process_state(f)), names, 'UniformOutput', false)]; %#ok<AGROW>
end
failures = expect(failures, ~isempty(left) && isempty(wider), sprintf( ...
  '%d kills of exports left %d temporary files, all 0600 or of their target''s mode (%s)', numel(rounds), ...
  numel(left), strjoin(wider, ', ')));
failures = expect(failures, isempty(after), sprintf( ...
  'the next export to the folder removes this user''s stale temporary files (left: %s)', strjoin(after, '; ')));
first = fullfile(killed, '1');
planted = dir(fullfile(first, '.*korvane-*-intrud'));
living = dir(fullfile(first, '.*korvane-*-living'));
failures = expect(failures, numel(planted) == 1 && numel(living) == 1, ...
  'another user''s file named like a temporary one and one of a running process are left alone');
confirm_rmdir(own);
drop_layer_folder(folder);
fprintf('%d failed\n', failures);


function names = temporaries(folder)
% The temporary files of exports in folder: hidden, neither planted nor a
% running process's.
entries = dir(folder);
names = {entries(~[entries.isdir]).name};
names = names(strncmp(names, '.', 1) & cellfun(@isempty, regexp(names, '-(intrud|living)$', 'once')));


function state = process_state(name)
words = regexp(name, 'korvane-(\d+)-', 'tokens', 'once');
state = 'unknown';
if ~isempty(words) && kill(str2double(words{1}), 0) == 0
  state = sprintf('%s running', words{1});
elseif ~isempty(words)
  state = sprintf('%s not running', words{1});
end


function mode = mode_of(file)
% NaN for a file that is not there: a loop killed before its first export
% (on a busy machine) left no target whose mode a temporary could have.
info = stat(file);
if isempty(info)
  mode = NaN;
else
  mode = bitand(info.mode, 511);
end


function bytes = read_bytes(file)
id = fopen(file, 'r');
bytes = fread(id, Inf, 'uint8=>uint8');
fclose(id);


function confirm_rmdir(folder)
confirm_recursive_rmdir(false);
rmdir(folder, 's');
