function failures = check_build_korvane(matlabFolder, outputFolder, distFolder)
%CHECK_BUILD_KORVANE  build_korvane builds a module with Octave's own mex that
%   reports a missing library, and on the virtual correlator returns, bit for
%   bit, what the build's own module returns.
failures = 0;
if exist(outputFolder, 'dir')
  if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
  rmdir(outputFolder, 's');
end
mkdir(outputFolder);

addpath(matlabFolder);
file = build_korvane(outputFolder);
rmpath(matlabFolder);
failures = expect(failures, strcmp(file, fullfile(outputFolder, ['korvane.' mexext])) && exist(file, 'file') > 0, ...
  'build_korvane returns the path of the module it built');

addpath(outputFolder);
raised = message_of(@() korvane('s'));
failures = expect(failures, ~isempty(strfind(raised, 'Could not load the Flex02-01D/C USB interface.')), ...
  'with no library beside it the built module says it could not load the interface');
% The layer keeps that text and adds its identifier and the folder the
% library must lie in.
addpath(matlabFolder, '-end');
[identifier, message] = error_of(@() korvane_measure(1, 'Progress', false));
rmpath(matlabFolder);
failures = expect(failures, strcmp(identifier, 'korvane:noLibrary') && ...
  ~isempty(strfind(message, 'Could not load the Flex02-01D/C USB interface.')) && ...
  ~isempty(strfind(message, outputFolder)), ['the layer names the folder of the library: ' message]);

virtual = fullfile(distFolder, 'virtual-correlator', 'Flex02-01DC.dll');
copyfile(virtual, outputFolder);
built = exercise();   % the next call finds the library now
clear korvane
rmpath(outputFolder);
delete(fullfile(outputFolder, 'Flex02-01DC.dll'));

reference = tempname();
mkdir(reference);
copyfile(fullfile(distFolder, ['korvane.' mexext]), reference);
copyfile(virtual, reference);
addpath(reference);
expected = exercise();
clear korvane
rmpath(reference);
if exist('OCTAVE_VERSION', 'builtin'), confirm_recursive_rmdir(false, 'local'); end
rmdir(reference, 's');

failures = expect(failures, numel(built) == numel(expected), 'both modules gave as many readouts');
sizes = {[1120 1], [624 2], [288 4]};
for i = 1:numel(expected)
  failures = expect(failures, isequal(size(built{i}{1}), sizes{ceil(i / 2)}), ...
    sprintf('readout %d: G is %dx%d', i, sizes{ceil(i / 2)}));
  same = true;
  for k = 1:5
    a = built{i}{k};
    b = expected{i}{k};
    same = same && isequal(size(a), size(b)) && isequal(isnan(a), isnan(b)) && isequal(a(~isnan(a)), b(~isnan(b)));
  end
  failures = expect(failures, same, sprintf('readout %d: all five outputs equal the reference module''s', i));
end
fprintf('%d failed\n', failures);


function readouts = exercise()
% Each mode: an autocorrelation readout while running, then a cross-correlation
% readout after a stop.
readouts = {};
modes = 'sdq';
for m = 1:3
  korvane(modes(m));
  korvane('a', 2e-6, 'clock=virtual step=0.25 seed=5');
  G = korvane;  %#ok<NASGU> one more readout advances the virtual clock
  [G, trace, histogram, lag, elapsed] = korvane;
  readouts{end + 1} = {G, trace, histogram, lag, elapsed};
  korvane('c', 5e-6, 'clock=virtual step=0.25 seed=6');
  G = korvane;  %#ok<NASGU> one more readout advances the virtual clock
  korvane('e');
  [G, trace, histogram, lag, elapsed] = korvane;
  readouts{end + 1} = {G, trace, histogram, lag, elapsed};
end
