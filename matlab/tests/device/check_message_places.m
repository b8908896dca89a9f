function failures = check_message_places(distFolder, what)
%CHECK_MESSAGE_PLACES  Where the layer has the virtual correlator write its
%   notes, with another user in the way (check_message_files.sh plants its
%   files and folders first):
%   'parallel'  the workers of korvane_correlate(files, 'Parallel', 3) each
%               read their own notes: every file is correlated, whatever
%               lies at names others can guess.
%   'nowhere'   no private folder can be had (the one in the temporary
%               folder taken, no XDG_RUNTIME_DIR, a home that cannot be
%               written): a refused korvane_measure start and a
%               korvane_correlate say which folder stands in the way and
%               how to mend it, with their identifiers.
%   'fifo'      the file VIRTUAL_CORRELATOR_MESSAGE_FILE names is a FIFO:
%               nothing waits on it, and a refused start says what is wrong
%               with the file.
failures = 0;
layer_folder(distFolder);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');
switch what
  case 'parallel'
    files = cell(1, 3);
    for k = 1:3
      files{k} = sprintf('%s-%d.photons', tempname(), k);
      write_plain(files{k}, 20000, 1, k);
    end
    lastwarn('');
    r = korvane_correlate(files, 'Parallel', 3, 'Segments', 2);
    failed = arrayfun(@(e) ~isempty(e.error.identifier) || ~isempty(e.error.message), r);
    said = arrayfun(@(e) sprintf(' %s: %s;', e.error.identifier, e.error.message), r(failed), ...
      'UniformOutput', false);
    failures = expect(failures, numel(r) == 3 && ~any(failed), ...
      sprintf('three files on three workers: %d of %d failed%s', sum(failed), numel(r), [said{:}]));
    for k = 1:3
      delete(files{k});
    end
  case 'nowhere'
    [identifier, message] = error_of(@() korvane_measure(1, 'Settings', 'clock=virtual nowhere1=1', ...
      'Progress', false));
    failures = expect(failures, strcmp(identifier, 'korvane:startRefused') && ...
      ~isempty(strfind(message, 'no private folder')) && ~isempty(strfind(message, 'belongs to user')) && ...
      ~isempty(strfind(message, 'VIRTUAL_CORRELATOR_MESSAGE_FILE')), ...
      sprintf('a refused start names what stands in the way: %s: %s', identifier, message));
    file = [tempname() '.photons'];
    write_plain(file, 20000, 0.5, 1);
    [identifier, message] = error_of(@() korvane_correlate(file, 'Segments', 1));
    delete(file);
    failures = expect(failures, strcmp(identifier, 'korvane:fileFacts') && ...
      ~isempty(strfind(message, 'no private folder')) && isempty(strfind(message, 'Flex02-01DC.dll')), ...
      sprintf('a file''s facts that cannot be read say why: %s: %s', identifier, message));
  case 'fifo'
    fifo = [tempname() '-messages'];
    system(sprintf('mkfifo ''%s''', fifo));
    setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fifo);
    [identifier, message] = error_of(@() korvane_measure(1, 'Settings', 'clock=virtual fifo1=1', ...
      'Progress', false));
    setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');
    delete(fifo);
    failures = expect(failures, strcmp(identifier, 'korvane:startRefused') && ~isempty(strfind(message, fifo)) && ...
      ~isempty(strfind(message, 'not a regular file')), ...
      sprintf('a refused start with a FIFO for a message file says so: %s: %s', identifier, message));
end
fprintf('%d failed\n', failures);


function write_plain(file, rate, seconds, seed)
% Photons of two detectors in the virtual correlator's plain layout, about
% evenly spaced (the notes are what is checked, not the correlation).
n = round(rate * seconds);
times = int64(round(((1:n) + 0.4 * sin((1:n) * seed)) / rate / 1e-8));
records = [reshape(typecast(times, 'uint8'), 8, n); uint8(mod(0:n - 1, 2))];
fid = fopen(file, 'w');
fwrite(fid, ['KVPHOT01' char(typecast(1e-8, 'uint8'))], 'uchar');
fwrite(fid, records(:), 'uint8');
fclose(fid);
