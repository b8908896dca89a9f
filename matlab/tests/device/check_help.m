function failures = check_help(distFolder, messagesHeader)
%CHECK_HELP  help korvane beside the module prints the help, which names every
%   message of messagesHeader and each output's size; the help file alone
%   raises an error that names the missing module and build_korvane.
failures = 0;
addpath(distFolder);
text = evalc('help korvane');
failures = expect(failures, ~isempty(strfind(text, 'KORVANE  Drive a Flex02-01D/C USB hardware correlator')), ...
  'help korvane starts with the H1 line');

header = fileread(messagesHeader);
messages = regexp(header, 'constexpr char \w+\[\] = "([^"]*)";', 'tokens');
failures = expect(failures, numel(messages) >= 9, sprintf('%d messages found in the header', numel(messages)));
for i = 1:numel(messages)
  failures = expect(failures, ~isempty(strfind(text, messages{i}{1})), ['the help names: ' messages{i}{1}]);
end
mentions = {'1120x1 / 624x2 / 288x4', 'n x 2 with n <= 512', '2048x2', '1120x1 / 624x1 /', ...
            '93.75e-9 to 819.19e-6', 'NaN', 'EXAMPLE', 'See also BUILD_KORVANE'};
for i = 1:numel(mentions)
  failures = expect(failures, ~isempty(strfind(text, mentions{i})), ['the help mentions: ' mentions{i}]);
end
rmpath(distFolder);

% The help file without the module beside it.
alone = tempname();
mkdir(alone);
copyfile(fullfile(distFolder, 'korvane.m'), alone);
addpath(alone);
raised = message_of(@() korvane('s'));
module = ['korvane.' mexext];
failures = expect(failures, ~isempty(strfind(raised, ['The compiled module ' module ' is not in ' alone])), ...
  'without the module korvane.m names the missing file and its folder');
failures = expect(failures, ~isempty(strfind(raised, 'build_korvane')), 'and says how to build it');
rmpath(alone);
delete(fullfile(alone, 'korvane.m'));
rmdir(alone);
fprintf('%d failed\n', failures);
