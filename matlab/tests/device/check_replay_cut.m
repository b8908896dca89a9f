function failures = check_replay_cut(distFolder)
%CHECK_REPLAY_CUT  A photon file cut short while korvane_measure replays it
%   on the wall clock (truncated 1 s in, at 3 s of its 8 s, inside a
%   record): the warning korvane:replayEnded, and the measurement ends
%   there with what was replayed: no korvane:stalled after a wait, no
%   warning that the correlator fell behind real time, no other warning
%   after it.
failures = 0;
layer_folder(distFolder);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');
file = [tempname() '-cut while replayed.photons'];
rate = 1e5;
n = 8 * rate;
times = int64(0:n - 1) * int64(1 / rate / 1e-8);
records = [reshape(typecast(times, 'uint8'), 8, n); uint8(mod(0:n - 1, 2))];
fid = fopen(file, 'w');
fwrite(fid, ['KVPHOT01' char(typecast(1e-8, 'uint8'))], 'uchar');
fwrite(fid, records(:), 'uint8');
fclose(fid);
cutAt = 16 + 9 * 3 * rate + 4;   % inside the record at 3 s
system(sprintf('(sleep 1; truncate -s %d ''%s'') &', cutAt, file));
warning('error', 'korvane:behindRealTime'); %#ok<WNTAG> a spurious warning fails the call
lastwarn('');
took = tic;
[identifier, message] = error_of(@() measure(file));
seconds = toc(took);
warning('on', 'korvane:behindRealTime');
[text, id] = lastwarn();
delete(file);
failures = expect(failures, isempty(identifier), sprintf('the measurement ends without an error (%s: %s)', ...
  identifier, message));
failures = expect(failures, strcmp(id, 'korvane:replayEnded') && ~isempty(strfind(text, 'cannot be read')), ...
  sprintf('its last warning is korvane:replayEnded with the reason (%s: %s)', id, text));
failures = expect(failures, seconds < 7, sprintf('it ends when the replay does, not after a wait: %.1f s', seconds));
fprintf('%d failed\n', failures);


function measure(file)
r = korvane_measure(6, 'Segments', 2, 'Settings', ['source=file file="' file '"'], 'Progress', false);
if ~(r.elapsed > 2 && r.elapsed < 3.01)
  error('check:elapsed', 'the result holds %.3f s, not the 2 to 3 s replayed', r.elapsed);
end
