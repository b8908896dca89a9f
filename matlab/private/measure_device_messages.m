function reason = measure_device_messages(action)
%MEASURE_DEVICE_MESSAGES  Why the virtual correlator refused a start.
%   The virtual correlator writes its notes on a start, a refusal among
%   them, to a text file as well as to its error stream, which a MATLAB
%   window on Windows does not show. measure_device_messages('clear')
%   removes the file before a start; after a readout has failed,
%   reason = measure_device_messages('refusal') is the reason it gave for
%   refusing the start ('' when it refused nothing). The file is only read
%   once a readout has failed, or for a replayed file's notes:
%   text = measure_device_messages('text') is all of it ('' when there is
%   none). Other sessions may write it too, and the vendor's library writes
%   no such file.
file = getenv('VIRTUAL_CORRELATOR_MESSAGE_FILE');
if isempty(file)
  file = fullfile(tempdir, 'virtual-correlator-messages.txt');
end
reason = '';
if exist(file, 'file') ~= 2
  return;
end
if strcmp(action, 'clear')
  delete(file);
  return;
end
if strcmp(action, 'text')
  reason = fileread(file);
  return;
end
found = regexp(fileread(file), 'nothing started: ([^\r\n]*)', 'tokens', 'once');
if ~isempty(found)
  reason = found{1};
end
