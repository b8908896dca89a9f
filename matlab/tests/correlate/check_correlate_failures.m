function failures = check_correlate_failures(distFolder, writer)
%CHECK_CORRELATE_FAILURES  korvane_correlate when one file of many cannot be
%   done, and on a file that holds no time: a name with a double quote
%   fails that file's entry alone; a Parallel worker killed (kill -9) while
%   it correlates a file fails that file's entry with korvane:workerLost
%   and keeps the others' results, equal to the serial ones, and so does a
%   worker's result file removed before it was read back; a PTU whose
%   time resolution puts every photon at one time is refused as too short,
%   not as a settings text to correct. writer: write_photon_recording.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
sample = 'N=1 tauD=50e-6 brightness=100000 background=5000';
short = {write_recording(writer, 'pt3', fullfile(work, 'a.pt3'), 2, 1, sample), ...
  write_recording(writer, 'pt3', fullfile(work, 'b.pt3'), 2, 2, sample)};
options = {'Segments', 4, 'Progress', false};

% A name with a double quote: that file alone fails.
quoted = fullfile(work, 'run "A".pt3');
copyfile(short{1}, quoted);
[identifier, message] = error_of(@() korvane_correlate({short{1}, quoted, short{2}}, options{:}));
if isempty(identifier)
  state = warning('off', 'korvane:fileFailed');
  r = korvane_correlate({short{1}, quoted, short{2}}, options{:});
  warning(state);
  failures = expect(failures, numel(r) == 3 && strcmp(r(2).error.identifier, 'korvane:badFile') && ...
    isempty(r(1).error.identifier) && isempty(r(3).error.identifier) && ~isempty(r(3).G), ...
    sprintf('a file named with a double quote fails its entry alone (%s)', r(2).error.message));
else
  failures = expect(failures, false, sprintf('a file named with a double quote fails its entry alone (%s: %s)', ...
    identifier, message));
end

% A Parallel worker killed in mid-file.
if isempty(pkg('list', 'parallel'))
  fprintf('SKIP a killed Parallel worker: the parallel package is not installed\n');
else
  long = write_recording(writer, 'pt3', fullfile(work, 'long.pt3'), 60, 3, sample);
  list = {short{1}, long, short{2}};
  serial = korvane_correlate(list, options{:});
  % The workers' results go to a folder under TMPDIR: a watcher kills the
  % worker that began the second file, as soon as it began.
  scratch = fullfile(work, 'tmp');
  mkdir(scratch);
  old = getenv('TMPDIR');
  setenv('TMPDIR', scratch);
  system(sprintf(['sh -c ''for i in $(seq 3000); do f=$(ls "%s"/*/2.mat.started 2>/dev/null | head -n 1); ' ...
    'if [ -s "$f" ]; then kill -9 $(cat "$f"); exit 0; fi; sleep 0.02; done'' >/dev/null 2>&1 &'], scratch));
  state = warning('off', 'korvane:fileFailed');
  identifier = '';
  try
    p = korvane_correlate(list, options{:}, 'Parallel', 3);
  catch failure
    identifier = failure.identifier;
    message = failure.message;
  end
  warning(state);
  setenv('TMPDIR', old);
  if isempty(identifier)
    kept = isempty(p(1).error.identifier) && isempty(p(3).error.identifier) && ...
      isequaln(p(1).G, serial(1).G) && isequaln(p(3).G, serial(3).G) && isequaln(p(3).trace, serial(3).trace);
    failures = expect(failures, numel(p) == 3 && strcmp(p(2).error.identifier, 'korvane:workerLost') && kept, ...
      sprintf('a killed Parallel worker fails its file''s entry alone, the others equal the serial ones (%s: %s)', ...
      p(2).error.identifier, p(2).error.message));
  else
    failures = expect(failures, false, sprintf( ...
      'a killed Parallel worker fails its file''s entry alone (the call failed: ''%s'': %s)', identifier, message));
  end
  % A result file gone before it was read back (a clean-up of TMPDIR): a
  % watcher removes the first file's as soon as it is there, while the
  % long file still runs.
  system(sprintf(['sh -c ''for i in $(seq 3000); do f=$(ls "%s"/*/1.mat 2>/dev/null | head -n 1); ' ...
    'if [ -n "$f" ]; then rm -f "$f"; exit 0; fi; sleep 0.01; done'' >/dev/null 2>&1 &'], scratch));
  setenv('TMPDIR', scratch);
  state = warning('off', 'korvane:fileFailed');
  identifier = '';
  try
    p = korvane_correlate(list, options{:}, 'Parallel', 3);
  catch failure
    identifier = failure.identifier;
    message = failure.message;
  end
  warning(state);
  setenv('TMPDIR', old);
  if isempty(identifier)
    kept = isempty(p(2).error.identifier) && isempty(p(3).error.identifier) && ...
      isequaln(p(2).G, serial(2).G) && isequaln(p(3).G, serial(3).G);
    failures = expect(failures, numel(p) == 3 && strcmp(p(1).error.identifier, 'korvane:workerLost') && ...
      ~isempty(strfind(p(1).error.message, 'read back')) && kept, ...
      sprintf('a result file gone before it was read back fails its file''s entry alone (%s: %s)', ...
      p(1).error.identifier, p(1).error.message));
  else
    failures = expect(failures, false, sprintf( ...
      'a result file gone before it was read back fails its file''s entry alone (the call failed: ''%s'': %s)', ...
      identifier, message));
  end
end

% A PTU whose time resolution collapses it to one time.
ptu = write_recording(writer, 'ptu-hydraharp-t2', fullfile(work, 'collapsed.ptu'), 0.001, 4, sample);
bytes = read_bytes(ptu);
at = strfind(char(bytes), 'MeasDesc_GlobalResolution');
bytes(at + 40:at + 47) = typecast(1e-18, 'uint8');
write_bytes(ptu, bytes);
[identifier, message] = error_of(@() korvane_correlate(ptu, 'Progress', false));
failures = expect(failures, strcmp(identifier, 'korvane:fileTooShort') && ~isempty(strfind(message, 'too short')) && ...
  isempty(strfind(message, 'Settings')), sprintf('a PTU collapsed to one time is refused as too short (%s: %s)', ...
  identifier, message));

rmpath(folder);
confirm_recursive_rmdir(false);
rmdir(folder, 's');
rmdir(work, 's');
fprintf('%d failed\n', failures);
