function failures = check_help_examples(distFolder, guideFile, writer, only)
%CHECK_HELP_EXAMPLES  Every example of every public function's help and
%   every MATLAB block of the user guide runs as a user pastes it, without
%   an error and without a warning: in a fresh folder that holds what the
%   examples name (a folder 'recordings' and 'day1' of photon files written
%   by writer, a file 'run1.ptu'), on the virtual correlator with a virtual
%   clock (VIRTUAL_CORRELATOR_DEFAULTS), so that a 60 s measurement takes a
%   moment; an example that paces itself with pause runs on the wall
%   clock, as it is written for. The live window's examples need a display
%   and the build script's a compiler: their own checks run them. only
%   names the examples to run: a function's name, or 'guide'.
failures = 0;
layer = layer_folder(distFolder);
work = tempname();
mkdir(work);
here = pwd();
for folder = {'recordings', 'day1'}
  mkdir(fullfile(work, folder{1}));
  for k = 1:2
    record(writer, fullfile(work, folder{1}, sprintf('run%d.ptu', k)), k);
  end
end
record(writer, fullfile(work, 'run1.ptu'), 3);
if strcmp(only, 'korvane_correlate')
  % Recordings of the pulsed sample for its lifetime filters and PIE.
  pulsed(fullfile(work, 'two-dyes.ptu'), ['Ngreen=1 Nred=1 crosstalk=1 laserPeriod=50e-9 lifetimeGreen=1e-9 ' ...
    'lifetimeRed=4e-9 irfWidth=0.15e-9 tauDgreen=50e-6 tauDred=200e-6']);
  pulsed(fullfile(work, 'pie.ptu'), ['Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 ' ...
    'laser2Delay=25e-9 lifetimeGreen=2e-9 lifetimeRed=3.5e-9 irfWidth=0.2e-9']);
end
graphics_toolkit('gnuplot');
set(0, 'defaultfigurevisible', 'off');

examples = {};
files = dir(fullfile(layer, 'korvane*.m'));
for f = 1:numel(files)
  name = files(f).name(1:end - 2);
  if strcmp(name, 'korvane_live')
    continue;
  end
  if ~strcmp(name, only)
    continue;
  end
  text = fileread(fullfile(layer, files(f).name));
  block = help_examples(text);
  if ~isempty(block)
    examples(end + 1, :) = {['help ' name], block}; %#ok<AGROW>
  else
    failures = expect(failures, isempty(regexp(text, '%\s*EXAMPLES?\s', 'once')), ...
      sprintf('help %s has no examples (and no EXAMPLES heading left unread)', name));
  end
end
guide = guide_blocks(fileread(guideFile));
for k = 1:numel(guide)
  if strcmp(only, 'guide') && isempty(strfind(guide{k}, 'korvane_live')) && isempty(strfind(guide{k}, 'build_korvane'))
    examples(end + 1, :) = {sprintf('user guide block %d', k), guide{k}}; %#ok<AGROW>
  end
end
if strcmp(only, 'guide')
  failures = expect(failures, ~isempty(examples), sprintf('%d block(s) of the user guide found', size(examples, 1)));
end

cd(work);
for k = 1:size(examples, 1)
  [where, code] = examples{k, :};
  defaults = 'clock=virtual step=0.5 seed=5';
  if ~isempty(strfind(code, 'pause('))
    defaults = '';
  end
  setenv('VIRTUAL_CORRELATOR_DEFAULTS', defaults);
  lastwarn('');
  started = tic();
  problem = run_example(code);
  seconds = toc(started);
  [warned, warningId] = lastwarn();
  close all;
  ok = isempty(problem) && isempty(warned);
  why = '';
  if ~isempty(problem)
    why = [': ' problem];
  elseif ~isempty(warned)
    why = sprintf(': warns %s "%s"', warningId, warned);
  end
  failures = expect(failures, ok, sprintf('%s runs without an error or a warning (%.1f s)%s', where, seconds, why));
  evalc('korvane(''e'')', '');
end
cd(here);
setenv('VIRTUAL_CORRELATOR_DEFAULTS', '');
drop_layer_folder(layer);
confirm_recursive_rmdir(false, 'local');
rmdir(work, 's');
fprintf('%d failed\n', failures);


function problem = run_example(code)
% Runs code in a workspace of its own and returns the error's message, ''
% for none. The output of the example is not the check's.
problem = '';
try
  evalc(code);
catch failure
  problem = failure.message;
end


function pulsed(file, sample)
% A 4 s recording of the pulsed virtual sample, from a measurement that records.
korvane_measure(4, 'Mode', 'quad', 'Segments', 1, 'Progress', false, 'Settings', ...
  ['clock=virtual step=0.5 seed=7 ' sample ' record="' file '"']);


function record(writer, file, seed)
% A 4 s recording of two detectors of the virtual correlator's default sample.
[status, said] = system(sprintf('"%s" ptu-hydraharp-t2 "%s" 4 %d', writer, file, seed));
if status ~= 0
  error('check_help_examples: %s could not write %s: %s', writer, file, said);
end


function code = help_examples(text)
% The EXAMPLE or EXAMPLES section of the help comment at the top of text,
% as code: every line below the heading up to the next heading or the end
% of the comment, its comment marks taken off.
code = '';
lines = strsplit(text, sprintf('\n'));
inside = false;
for k = 1:numel(lines)
  line = regexprep(lines{k}, '\r$', '');
  if isempty(regexp(line, '^\s*%', 'once'))
    if inside || k > 1
      break;
    end
    continue;
  end
  body = regexprep(line, '^\s*%', '');
  if ~isempty(regexp(body, '^\s*EXAMPLES?\s*$', 'once'))
    inside = true;
  elseif inside && ~isempty(regexp(body, '^\s{1,4}\S', 'once'))
    break;   % the next heading, or the text after the examples
  elseif inside
    code = [code strtrim(body) sprintf('\n')]; %#ok<AGROW>
  end
end


function blocks = guide_blocks(text)
% The code of every ```matlab block of a Markdown text.
blocks = regexp(text, '```matlab\s*\n(.*?)```', 'tokens');
blocks = cellfun(@(b) b{1}, blocks, 'UniformOutput', false);
