function failures = check_export_names(distFolder)
%CHECK_EXPORT_NAMES  korvane_export with names that break lines and on
%   files of the user's own that are not plain: a settings text (as
%   korvane_correlate gives it, with the file's name) holding a newline, a
%   tab and a backslash is written on one header line in every format and
%   read back as it was, also in a fit table; a file's mode is kept and a
%   new file's follows the umask; a FIFO is refused at once; what a killed
%   export of this user left is cleared by the next export to the folder.
failures = 0;
folder = layer_folder(distFolder);
work = tempname();
mkdir(work);
r = korvane_measure(1, 'Mode', 'dual', 'Kind', 'cross', 'Segments', 2, ...
  'Settings', 'clock=virtual step=0.5 seed=3', 'Progress', false);
r.settings = ['source=file file="/data/run' char(10) 'two' char(9) 'C:\new\x41.ptu" pace=fast'];
f = korvane_fit(r, '3D');
for extension = {'.csv', '.asc', '.fcs', '.mat'}
  file = fullfile(work, ['names' extension{1}]);
  [identifier, message] = error_of(@() korvane_export(r, file, f));
  q = struct('settings', '');
  if isempty(identifier)
    [identifier, message] = error_of(@() korvane_import(file));
    if isempty(identifier)
      q = korvane_import(file);
    end
  end
  failures = expect(failures, isempty(identifier) && strcmp(q.settings, r.settings), sprintf( ...
    '%s: a settings text with a newline, a tab and a backslash is read back as it was (%s; read %s)', ...
    extension{1}, message, strrep(q.settings, char(10), '<newline>')));
end
table = fullfile(work, 'names_fits.csv');
text = fileread(table);
failures = expect(failures, sum(text == char(10)) == 1 + numel(f), ...
  sprintf('the fit table keeps one line a curve when the source''s name holds a newline (%d lines)', ...
  sum(text == char(10))));
f(1).source = ['run' char(10) 'two'];
korvane_export(f, table);
text = fileread(table);
failures = expect(failures, sum(text == char(10)) == 1 + numel(f) && ~isempty(strfind(text, 'run\x0Atwo')), ...
  'a fit table alone escapes a newline in a source''s name');

% The mode of a file of the user's own is kept; a new file's follows the umask.
digits = umask(0);   % the mask's octal digits as a decimal number
umask(digits);
mask = base2dec(sprintf('%d', digits), 8);
for extension = {'.asc', '.mat', '.csv'}
  file = fullfile(work, ['mode' extension{1}]);
  korvane_export(r, file);
  written = korvane_export(r, file);
  fresh = mode_of(written{1});
  system(sprintf('chmod 604 %s', sprintf('"%s" ', written{:})));
  korvane_export(r, file);
  modes = cellfun(@mode_of, written);
  failures = expect(failures, all(modes == 388) && fresh == bitand(438, 511 - mask), sprintf( ...
    '%s: an export over a file of mode 604 keeps it (%s), a new one has the umask''s (%o)', ...
    extension{1}, sprintf('%o ', modes), fresh));
end

% A FIFO is refused at once.
fifo = fullfile(work, 'pipe.asc');
system(sprintf('mkfifo "%s"', fifo));
started = tic();
[identifier, message] = error_of(@() korvane_export(r, fifo));
failures = expect(failures, strcmp(identifier, 'korvane:exportFile') && ~isempty(strfind(message, 'FIFO')) && ...
  toc(started) < 5, sprintf('an export to a FIFO is refused at once (%s: %s)', identifier, message));
delete(fifo);

% What an export killed on the way left: cleared by the next export to the
% folder, unless its process is still there.
[~, dead] = system('sh -c ''echo $$''');
stale = fullfile(work, sprintf('.mode.asc.korvane-%d-AbC123', str2double(dead)));
living = fullfile(work, sprintf('.mode.asc.korvane-%d-AbC123', getpid()));
foreign = fullfile(work, '.mode.asc.other-AbC123');
for name = {stale, living, foreign}
  id = fopen(name{1}, 'w');
  fclose(id);
end
korvane_export(r, fullfile(work, 'mode.asc'));
failures = expect(failures, ~exist(stale, 'file') && exist(living, 'file') && exist(foreign, 'file'), ...
  'the next export removes a stale temporary file of this user and leaves a running process''s and other files');

confirm_recursive_rmdir(false);
rmdir(work, 's');
drop_layer_folder(folder);
fprintf('%d failed\n', failures);


function mode = mode_of(file)
info = stat(file);
mode = bitand(info.mode, 511);
