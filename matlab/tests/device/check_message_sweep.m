function failures = check_message_sweep(distFolder)
%CHECK_MESSAGE_SWEEP  The private folder keeps no message file of a process
%   that has ended, but a file another process namespace may be writing (an
%   id this /proc does not show, touched within the hour) stays: two
%   measurements in containers that share the temporary folder must not
%   take each other's notes away.
failures = 0;
if exist('/proc/self', 'dir') ~= 7
  fprintf('no /proc here: nothing is swept\n0 failed\n');
  return;
end
addpath(distFolder);
base = tempname();
mkdir(base);
before = getenv('TMPDIR');
setenv('TMPDIR', base);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');
folder = fullfile(base, sprintf('virtual-correlator-%d', kv.device.user_id()));
mkdir(folder);
system(sprintf('chmod 700 "%s"', folder));
absent = 4194000;
while exist(sprintf('/proc/%d', absent), 'dir') == 7
  absent = absent + 1;
end
old = fullfile(folder, sprintf('messages-%d.txt', absent));
young = fullfile(folder, sprintf('messages-%d.txt', absent + 1));
for file = {old, young}
  fid = fopen(file{1}, 'w');
  fprintf(fid, 'virtual-correlator-messages 1\n');
  fclose(fid);
end
system(sprintf('touch -d "2 hours ago" "%s"', old));
chosen = kv.device.message_file('start');
failures = expect(failures, strcmp(fileparts(chosen), folder), sprintf('the file is in the private folder (%s)', chosen));
failures = expect(failures, ~exist(old, 'file'), 'a file of an ended process, untouched for two hours, is removed');
failures = expect(failures, exist(young, 'file') == 2, ...
  'a file of an id this /proc does not show, touched just now, stays (another namespace may be writing it)');
% Other processes remove their own files while this one lists the folder:
% no warning about a name that was gone by the time it was looked at.
warned = '';
for round = 1:10
  busy = fullfile(base, sprintf('busy-%d', round));
  mkdir(busy);
  setenv('TMPDIR', busy);
  crowd = fullfile(busy, sprintf('virtual-correlator-%d', kv.device.user_id()));
  mkdir(crowd);
  system(sprintf('chmod 700 "%s"', crowd));
  for k = 1:300
    fclose(fopen(fullfile(crowd, sprintf('messages-%d.txt', absent + 10 + k)), 'w'));
  end
  system(sprintf('rm -f "%s"/messages-* &', crowd));
  lastwarn('');
  kv.device.message_file('start');
  if ~isempty(lastwarn())
    warned = lastwarn();
    break;
  end
end
failures = expect(failures, isempty(warned), sprintf( ...
  'files that other processes remove meanwhile are no warning (%s)', warned));
setenv('TMPDIR', before);
confirm_recursive_rmdir(false, 'local');
rmdir(base, 's');
rmpath(distFolder);
fprintf('%d failed\n', failures);
