function failures = check_message_file(distFolder, tag, starts, ownReasons)
%CHECK_MESSAGE_FILE  The virtual correlator's notes reach this process's
%   layer and no other: starts refused starts through korvane_measure, each
%   with a Settings key of its own (tag and the start's number), must be
%   refused with korvane:startRefused naming exactly that key; then a
%   replayed file whose times run backwards past the records the start
%   surveys must give the warning korvane:replayEnded with that reason at a
%   readout, once. With ownReasons false (a message file that cannot be
%   had) the reasons may be missing, as korvane's own "Could not read the
%   correlator state.", but never another process's or another user's
%   text. check_message_files.sh runs it with another user's FIFOs, links
%   and files in the way (also in a folder taken under the name of this
%   user's private folder: the layer then takes another and has its own
%   reasons), and two at once.
failures = 0;
layer_folder(distFolder);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '');
own = 0;
foreign = 0;
for k = 1:starts
  key = sprintf('%s%d', tag, k);
  message = '';
  identifier = '';
  try
    korvane_measure(1, 'Settings', ['clock=virtual ' key '=1'], 'Progress', false);
  catch e
    message = e.message;
    identifier = e.identifier;
  end
  if strcmp(identifier, 'korvane:startRefused') && ~isempty(strfind(message, ['''' key ''' is not a known setting']))
    own = own + 1;
  elseif ownReasons || ~strcmp(message, 'korvane: Could not read the correlator state.')
    foreign = foreign + 1;
    if foreign <= 3
      fprintf('  start %d: %s: %s\n', k, identifier, message);
    end
  end
end
failures = expect(failures, foreign == 0 && (own == starts || ~ownReasons), ...
  sprintf('%d refused starts: %d gave their own reason, %d another text', starts, own, foreign));

% A replay that ends early: 4.3 million records of 10 ns, the 4,250,002nd
% earlier than the one before (after the 4,194,304 records a start surveys).
file = [tempname() '-backwards.photons'];
n = 4300000;
times = int64(0:n - 1) * 10;
times(4250002) = 5;
records = [reshape(typecast(times, 'uint8'), 8, n); uint8(mod(0:n - 1, 2))];
fid = fopen(file, 'w');
fwrite(fid, ['KVPHOT01' char(typecast(1e-8, 'uint8'))], 'uchar');
fwrite(fid, records(:), 'uint8');
fclose(fid);
korvane_start('Mode', 'single', 'Settings', ['source=file pace=fast file="' file '"'], 'Progress', false);
warnings = {};
for k = 1:200
  lastwarn('');
  r = korvane_read();
  [text, id] = lastwarn();
  if strcmp(id, 'korvane:replayEnded')
    warnings{end + 1} = text; %#ok<AGROW>
  end
  if r.elapsed > 0 && numel(warnings) > 0 && k > 20
    break;
  end
  pause(0.02);
end
korvane_stop();
delete(file);
said = numel(warnings) == 1 && ~isempty(strfind(warnings{1}, 'times run backwards at record'));
failures = expect(failures, said || (~ownReasons && isempty(warnings)), ...
  sprintf('a replay that ended early warned korvane:replayEnded %d time(s)%s', numel(warnings), ...
    sprintf(': %s', warnings{:})));
fprintf('%d failed\n', failures);
