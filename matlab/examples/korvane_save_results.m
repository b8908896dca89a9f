%KORVANE_SAVE_RESULTS  Measure, then save the result in files FCS programs open.
%
%   Measures an autocorrelation in single mode with korvane_measure and saves
%   the result struct with korvane_export in three files that share a name:
%     NAME.mat  the struct r, and the struct g that MATLAB FCS programs read
%     NAME.csv  PyCorrFit's format: G-1 with the weights Gsem, the trace
%     NAME.asc  ALV's format, which most FCS programs open
%   NAME is korvane_<date>_<time> in the current folder, or the .mat file
%   named by the environment variable KORVANE_RESULT_FILE (the others beside
%   it). Read any of them back with r = korvane_import(file).
%
%   Runs on the hardware and on the virtual correlator alike: put korvane and
%   Flex02-01DC.dll (the vendor's or the virtual correlator's) in one folder on
%   the path. The environment variables KORVANE_START_TEXT (the start text,
%   empty on the hardware) and KORVANE_DURATION (seconds, 10 if unset) steer
%   it, as the automated tests do.
%
%   Ctrl-C stops the correlator: korvane_measure's clean-up (an onCleanup
%   object) does it, and leaves the segments measured so far in the
%   variable korvane_partial.
%
%   See also KORVANE_MEASURE, KORVANE_EXPORT, KORVANE_IMPORT.

startText = getenv('KORVANE_START_TEXT');
duration = 10;
if ~isempty(getenv('KORVANE_DURATION'))
  duration = str2double(getenv('KORVANE_DURATION'));
  if ~(duration > 0 && duration < Inf)   % NaN for anything but a number
    error('korvane:badEnvironment', 'KORVANE_DURATION must be a number of seconds, such as 10, not ''%s''.', ...
      getenv('KORVANE_DURATION'));
  end
end
resultFile = getenv('KORVANE_RESULT_FILE');
if isempty(resultFile)
  resultFile = fullfile(pwd, ['korvane_' datestr(now, 'yyyymmdd_HHMMSS') '.mat']);
end
[resultFolder, resultName, resultExtension] = fileparts(resultFile);
if ~strcmpi(resultExtension, '.mat') || (~isempty(resultFolder) && ~exist(resultFolder, 'dir'))
  error('korvane:badEnvironment', ...
    'KORVANE_RESULT_FILE must name a .mat file in an existing folder, not ''%s''.', resultFile);
end

fprintf('korvane_save_results: measuring for %g s\n', duration);
r = korvane_measure(duration, 'BinTime', 2e-6, 'Settings', startText);
files = {};
for extension = {'.mat', '.csv', '.asc'}
  files = [files korvane_export(r, fullfile(resultFolder, [resultName extension{1}]))]; %#ok<AGROW>
end

fprintf('korvane_save_results: %.1f s in %d segments, %.1f kHz, saved\n', r.elapsed, numel(r.segments), ...
  r.countRate(1) / 1000);
fprintf('  %s\n', files{:});
saved = korvane_import(files{1});
fprintf('  read back: %s mode, %s, %d lags, %d trace windows\n', saved.mode, saved.columns{1}, ...
  numel(saved.tau), numel(saved.trace.time));
