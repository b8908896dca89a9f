function failures = check_script(distFolder, script)
%CHECK_SCRIPT  Runs an example or the demo of the distribution folder as a user
%   would: the module, its help and the virtual correlator in one folder on
%   the path, the script run from a folder of its own. Then checks what the
%   script left in the workspace and on disc. The start text and duration
%   come from KORVANE_START_TEXT and KORVANE_DURATION.
%
%   The script runs in this function's workspace: everything of the check
%   itself is kept in the struct ck, a name no script uses.
ck.failures = 0;
ck.root = tempname();
ck.module = fullfile(ck.root, 'korvane');
ck.work = fullfile(ck.root, 'work');
mkdir(ck.module);
mkdir(ck.work);
copyfile(fullfile(distFolder, ['korvane.' mexext]), ck.module);
copyfile(fullfile(distFolder, '*.m'), ck.module);
copyfile(fullfile(distFolder, '+kv'), fullfile(ck.module, '+kv'));
copyfile(fullfile(distFolder, 'virtual-correlator', 'Flex02-01DC.dll'), ck.module);
addpath(ck.module);
ck.installed = dir(ck.module);
ck.resultFile = fullfile(ck.work, 'result.mat');
ck.figureFile = fullfile(ck.work, 'demo.png');
setenv('KORVANE_RESULT_FILE', ck.resultFile);
setenv('KORVANE_DEMO_FIGURE', ck.figureFile);
ck.duration = str2double(getenv('KORVANE_DURATION'));
ck.here = pwd;
cd(ck.work);

[ck.folder, ck.name] = fileparts(script);
ck.ran = false;
try
  run(fullfile(distFolder, script));
  ck.ran = true;
catch
  fprintf('%s broke off: %s\n', ck.name, lasterr());
end
cd(ck.here);
ck.failures = expect(ck.failures, ck.ran, [ck.name ' runs to completion']);
ck.after = dir(ck.module);
ck.failures = expect(ck.failures, isequal(sort({ck.after.name}), sort({ck.installed.name})), ...
  [ck.name ' writes nothing into the folder korvane is installed in']);

if ck.ran
  switch ck.name
    case 'korvane_live_plot'
      ck.failures = expect(ck.failures, refreshes >= 2 && r.elapsed >= ck.duration, ...
        sprintf('%d refreshes until %.2f s of measurement', refreshes, r.elapsed));
      ck.layout = getappdata(fig, 'korvane_plot');
      ck.y = get(ck.layout.correlation.points(1), 'YData');
      ck.failures = expect(ck.failures, isequal(size(r.G), [1120 1]) && isequal(ck.y(:), r.G(isfinite(r.G))), ...
        'the plot shows the last readout, without the lags not reached');
      ck.x = get(ck.layout.trace.lines(1), 'XData');
      ck.failures = expect(ck.failures, numel(ck.x) == numel(r.trace.time) && numel(ck.x) > 0 && ...
        ck.x(1) == 2^22 / 80e6, 'the trace panel shows every trace window since the start');
    case 'korvane_switch_modes'
      ck.sizes = {[1120 1], [624 2], [288 4]};
      ck.ok = numel(results) == 3;
      for ck.m = 1:min(3, numel(results))
        ck.r = results(ck.m);
        ck.ok = ck.ok && isequal(size(ck.r.G), ck.sizes{ck.m}) && numel(ck.r.lag) == ck.sizes{ck.m}(1);
        ck.ok = ck.ok && isequal(all(isnan(ck.r.trace(:, 2))), ck.m == 1) && ~any(isnan(ck.r.trace(:, 1)));
        ck.early = ck.r.lag >= 1e-6 & ck.r.lag <= 1e-5;
        ck.ok = ck.ok && all(abs(mean(ck.r.G(ck.early, :), 1) - 1.38) < 0.1);
      end
      ck.failures = expect(ck.failures, ck.ok, ...
        'single, dual and quad: their sizes, NaN second trace column in single mode only, G-1 near 0.38');
    case 'korvane_cross_correlation'
      ck.failures = expect(ck.failures, isequal(size(r.G), [624 2]) && ~any(isnan(r.trace.rate(:))) && ...
        isequal(r.columns, {'ch1xch2', 'ch2xch1'}) && numel(r.segments) == 4 && all(all(r.Gsem(early, :) > 0)), ...
        'dual mode cross-correlation: 624x2, both detectors in the trace, four segments for Gsem');
      ck.failures = expect(ck.failures, all(abs(mean(r.G(early, :), 1) - 1.38) < 0.1) && ...
        max(abs(forward - backward)) < 0.2, 'both directions show the diffusion and agree');
    case 'korvane_save_results'
      [ck.folder, ck.base] = fileparts(ck.resultFile);
      ck.others = {fullfile(ck.folder, [ck.base '.csv']), fullfile(ck.folder, [ck.base '.asc'])};
      ck.failures = expect(ck.failures, exist(ck.resultFile, 'file') == 2 && exist(ck.others{1}, 'file') == 2 && ...
        exist(ck.others{2}, 'file') == 2, 'the .mat, .csv and .asc files are written');
      ck.saved = load(ck.resultFile);
      ck.failures = expect(ck.failures, isequaln(ck.saved.r, r) && isfield(ck.saved, 'g') && ...
        strcmp(ck.saved.r.settings, getenv('KORVANE_START_TEXT')) && ck.saved.r.binTime == 2e-6, ...
        'the .mat file holds the result struct and the settings');
      ck.csv = korvane_import(ck.others{1});
      ck.shown = ~isnan(r.G);
      ck.failures = expect(ck.failures, max(abs(ck.csv.G - r.G(ck.shown))) < 1e-9, 'the .csv file reads back');
      % The histogram's bins cover the measurement time.
      ck.failures = expect(ck.failures, abs(sum(r.histogram.counts(:, 1)) * r.binTime - r.elapsed) < 1e-3, ...
        'histogram bins times the bin time make the measurement time');
    case 'korvane_demo'
      ck.fid = fopen(ck.figureFile, 'r');
      ck.signature = [];
      if ck.fid >= 0
        ck.signature = fread(ck.fid, 8)';
        fclose(ck.fid);
      end
      ck.failures = expect(ck.failures, isequal(ck.signature, [137 80 78 71 13 10 26 10]) && strcmp(summary.figureFile, ck.figureFile), ...
        'the demo saves a PNG figure where it says');
      ck.failures = expect(ck.failures, abs(summary.measuredAmplitude / summary.theoryAmplitude - 1) < 0.05, ...
        sprintf('G-1 at 1-10 us %.4f agrees with the theory curve %.4f', summary.measuredAmplitude, summary.theoryAmplitude));
      ck.failures = expect(ck.failures, abs(summary.mandelQ - summary.theoryQ) < 0.1 * summary.theoryQ, ...
        sprintf('Mandel Q %.4f agrees with theory %.4f', summary.mandelQ, summary.theoryQ));
      ck.ok = ~isempty(summary.fitted);
      for ck.k = 1:size(summary.fitted, 1)
        ck.ok = ck.ok && abs(summary.fitted{ck.k, 2} - summary.fitted{ck.k, 4}) < 3 * summary.fitted{ck.k, 3};
      end
      ck.failures = expect(ck.failures, ck.ok, 'the fitted parameters lie within 3 errors of the sample''s');
      ck.failures = expect(ck.failures, abs(summary.countRate / (theoryMean / binTime) - 1) < 0.05, ...
        'the count rate agrees with the sample''s');
    otherwise
      ck.failures = expect(ck.failures, false, ['no checks for ' ck.name]);
  end
end

clear korvane
close all
rmpath(ck.module);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(ck.root, 's');
failures = ck.failures;
fprintf('%d failed\n', failures);
