function failures = check_start_text(distFolder)
%CHECK_START_TEXT  The layer finds a setting in the virtual correlator's
%   start text as the correlator splits it (blanks, double quotes), and the
%   settings it reads from it: each segment's seed, the virtual clock, the
%   default number of segments.
failures = 0;
addpath(distFolder);

cases = {
  % text, key, value ([] when absent), where the value lies
  'seed=7',                          'seed',  '7',        [6 6]
  'N=2 seed=123 tauD=1e-4',          'seed',  '123',      [10 12]
  'N=2',                             'seed',  [],         []
  '',                                'seed',  [],         []
  'xseed=5',                         'seed',  [],         []
  'seedy=5',                         'seed',  [],         []
  'seed=',                           'seed',  '',         [6 5]
  'seed="42"',                       'seed',  '42',       [6 9]
  'file="a seed=5 b.ptu" seed=9',    'seed',  '9',        [28 28]
  'file="C:\My data\x.ptu"',         'file',  'C:\My data\x.ptu', [6 23]
  'se"ed"=3',                        'seed',  '3',        [8 8]
  sprintf('N=1\tseed=4'),            'seed',  '4',        [10 10]
  'seed=1 seed=2',                   'seed',  '1',        [6 6]
  'tauD=5e-5 tauD2=1',               'tauD',  '5e-5',     [6 9]
};
for k = 1:size(cases, 1)
  [text, key, expected, span] = cases{k, :};
  [value, first, last] = kv.device.start_text(text, key);
  if isempty(span)
    ok = isequal(value, []) && isempty(first) && isempty(last);
  else
    ok = ischar(value) && strcmp(value, expected) && isequal([first last], span);
  end
  failures = expect(failures, ok, sprintf('kv.device.start_text(''%s'', ''%s'')', text, key));
end

% Segment k of a seed=S measurement runs with S + k - 1, modulo 2^64.
seeds = {
  'seed=7',                             1, 'seed=7'
  'N=2 seed=7 tauD=1e-4',               3, 'N=2 seed=9 tauD=1e-4'
  'seed=18446744073709551615',          2, 'seed=0'
  'seed=18446744073709551614',          4, 'seed=1'
  'file="run seed=5.ptu" seed=99',      2, 'file="run seed=5.ptu" seed=100'
  'N=2',                                5, 'N=2'
};
for k = 1:size(seeds, 1)
  got = kv.measure.seed(seeds{k, 1}, seeds{k, 2});
  failures = expect(failures, strcmp(got, seeds{k, 3}), ...
    sprintf('segment %d of ''%s'' runs with ''%s'' (got ''%s'')', seeds{k, 2}, seeds{k, 1}, seeds{k, 3}, got));
end

% The slowest time of the sample sets the default segments: 250 of it each
% (1 ms when it names none), at least 0.5 s.
segments = {
  'tauD=4e-3',               10, 10
  'tauD=1e-3 darkTime=5e-3', 10, 8
  'N=3',                     10, 20
  'file="tauD=1 x.ptu"',     10, 20
};
for k = 1:size(segments, 1)
  got = kv.measure.default_segments(segments{k, 2}, segments{k, 1});
  failures = expect(failures, got == segments{k, 3}, ...
    sprintf('%g s of ''%s'': %d segments (got %d)', segments{k, 2}, segments{k, 1}, segments{k, 3}, got));
end
rmpath(distFolder);
