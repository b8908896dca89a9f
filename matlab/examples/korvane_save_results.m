%KORVANE_SAVE_RESULTS  Measure, then save the results to a .mat file.
%
%   Measures an autocorrelation in single mode, stops, and saves all five
%   outputs with the settings that produced them into a .mat file that both
%   MATLAB and GNU Octave read:
%     G, trace, histogram, lag, elapsed   the outputs of korvane
%     binTime, correlatorMode, startText, savedAt  how they were measured
%   The file is korvane_<date>_<time>.mat in the current folder, or the file
%   named by the environment variable KORVANE_RESULT_FILE. Load it again with
%   measurement = load(resultFile).
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 10 if unset) steer
%   it, as the automated tests do.
%
%   See also KORVANE, SAVE, LOAD.

startText = getenv('KORVANE_START_TEXT');
duration = 10;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
end
waitBetweenReadouts = isempty(strfind(startText, 'clock=virtual'));
resultFile = getenv('KORVANE_RESULT_FILE');
if isempty(resultFile)
  resultFile = fullfile(pwd, ['korvane_' datestr(now, 'yyyymmdd_HHMMSS') '.mat']);
end
binTime = 2e-6;   % s
correlatorMode = 'single';

korvane('s');
korvane('a', binTime, startText);
fprintf('korvane_save_results: measuring for %g s\n', duration);
elapsed = 0;
started = tic;
while elapsed < duration && toc(started) < duration + 10
  if waitBetweenReadouts
    pause(0.5);
  end
  [G, trace, histogram, lag, elapsed] = korvane;
end
korvane('e');
[G, trace, histogram, lag, elapsed] = korvane;  % the data as stopped
savedAt = datestr(now, 31);

% -v7: a binary .mat file, which Octave writes only when asked to.
save(resultFile, '-v7', 'G', 'trace', 'histogram', 'lag', 'elapsed', ...
  'binTime', 'correlatorMode', 'startText', 'savedAt');

measurement = load(resultFile);
fprintf('korvane_save_results: saved %s\n', resultFile);
names = fieldnames(measurement);
for i = 1:numel(names)
  value = measurement.(names{i});
  fprintf('  %-10s %s %s\n', names{i}, sprintf('%dx%d', size(value, 1), size(value, 2)), class(value));
end
