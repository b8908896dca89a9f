function failures = check_environment(distFolder)
%CHECK_ENVIRONMENT  The examples and the demo refuse a malformed value of the
%   environment settings that steer them, naming the setting and what to
%   give instead, before they measure.
failures = 0;
folder = layer_folder(distFolder);
work = tempname();
mkdir(work);
here = pwd;
cd(work);
names = {'KORVANE_DURATION', 'KORVANE_START_TEXT', 'KORVANE_RESULT_FILE', 'KORVANE_DEMO_FIGURE'};
kept = cellfun(@getenv, names, 'UniformOutput', false);
cases = {
  'examples/korvane_live_plot.m',          'KORVANE_DURATION',    'ten'
  'examples/korvane_switch_modes.m',       'KORVANE_DURATION',    '-3'
  'examples/korvane_cross_correlation.m',  'KORVANE_DURATION',    '1e999'
  'examples/korvane_save_results.m',       'KORVANE_DURATION',    '5 s'
  'examples/korvane_save_results.m',       'KORVANE_RESULT_FILE', fullfile(work, 'no-such-folder', 'result.mat')
  'examples/korvane_save_results.m',       'KORVANE_RESULT_FILE', fullfile(work, 'result.txt')
  'demo/korvane_demo.m',                   'KORVANE_DURATION',    'NaN'
  'demo/korvane_demo.m',                   'KORVANE_START_TEXT',  'N=two clock=virtual'
  'demo/korvane_demo.m',                   'KORVANE_DEMO_FIGURE', fullfile(work, 'no-such-folder', 'demo.png')
};
for k = 1:size(cases, 1)
  for n = 1:numel(names)
    setenv(names{n}, '');
  end
  setenv('KORVANE_START_TEXT', 'clock=virtual step=0.5 seed=1');
  setenv('KORVANE_DURATION', '1');
  setenv(cases{k, 2}, cases{k, 3});
  [identifier, message] = error_of(@() run(fullfile(distFolder, cases{k, 1})));
  failures = expect(failures, strcmp(identifier, 'korvane:badEnvironment') && ~isempty(strfind(message, cases{k, 2})), ...
    sprintf('%s refuses %s=''%s'': %s', cases{k, 1}, cases{k, 2}, cases{k, 3}, message));
end
for n = 1:numel(names)
  setenv(names{n}, kept{n});
end
cd(here);
close all
drop_layer_folder(folder);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(work, 's');
fprintf('%d failed\n', failures);
