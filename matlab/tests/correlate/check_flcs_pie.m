function failures = check_flcs_pie(distFolder)
%CHECK_FLCS_PIE  korvane_correlate's lifetime filters (Lifetimes, Patterns,
%   Components) and PIE (Kind 'pie', Windows): every refusal before a
%   replay starts; filters from exact patterns on a synthetic decay (the
%   response and amplitudes found again, each component counted once and
%   the others not at all, empty steps); the filter file as the virtual
%   correlator reads it; PIE equal to the same windows given as Gates,
%   with its kind, columns and windows; korvane_fccs of PIE quad.
failures = 0;
folder = virtual_module(distFolder);
work = tempname();
mkdir(work);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(work, 'messages.txt'));
pie = fullfile(work, 'pie.ptu');
t2 = fullfile(work, 't2.ptu');
korvane_measure(2, 'Mode', 'quad', 'Segments', 1, 'Settings', ['seed=4 clock=virtual step=0.5 ' ...
  'Ngreen=1 Nred=1 Nboth=0.5 crosstalk=0.1 laserPeriod=50e-9 laser2Delay=25e-9 lifetimeGreen=1e-9 ' ...
  'lifetimeRed=4e-9 irfWidth=0.1e-9 background=1000 record="' pie '"']);
korvane_measure(0.5, 'Segments', 1, 'Settings', ['seed=4 clock=virtual step=0.5 N=1 record="' t2 '"']);

% ---- Every option refused before anything starts, with what to do.
n = 2048;
good = [exp(-(0:n - 1)' / 40) exp(-(0:n - 1)' / 160) ones(n, 1)];
cases = {
  {'Lifetimes', [1 -4]}, 'korvane:badLifetimes'
  {'Lifetimes', 4}, 'korvane:badLifetimes'
  {'Lifetimes', [1 NaN]}, 'korvane:badLifetimes'
  {'Lifetimes', [2 2]}, 'korvane:badLifetimes'
  {'Lifetimes', 'fast'}, 'korvane:badLifetimes'
  {'Patterns', good(:, 1)}, 'korvane:badPatterns'
  {'Patterns', -good}, 'korvane:badPatterns'
  {'Patterns', [good(:, 1:2) good(:, 1) + good(:, 2)]}, 'korvane:badPatterns'
  {'Patterns', [good(:, 1:2) zeros(n, 1)]}, 'korvane:badPatterns'
  {'Patterns', cat(3, good, good, good)}, 'korvane:badPatterns'
  {'Patterns', [good(:, 1) NaN(n, 1)]}, 'korvane:badPatterns'
  {'Patterns', good, 'Lifetimes', [1 4]}, 'korvane:badPatterns'
  {'Lifetimes', [1 4], 'Components', {'fast', 'slow'}}, 'korvane:badComponents'
  {'Lifetimes', [1 4], 'Components', {'fast', 'fast', 'dark'}}, 'korvane:badComponents'
  {'Lifetimes', [1 4], 'Components', 'fast'}, 'korvane:badComponents'
  {'Components', {'fast', 'slow'}}, 'korvane:badComponents'
  {'Lifetimes', [1 4], 'Gates', [1 20]}, 'korvane:badGates'
  {'Lifetimes', [1 4], 'Kind', 'pie', 'Windows', [0 25; 25 50]}, 'korvane:badGates'
  {'Kind', 'pie'}, 'korvane:badWindows'
  {'Windows', [0 25; 25 50]}, 'korvane:badWindows'
  {'Kind', 'pie', 'Windows', [0 25]}, 'korvane:badWindows'
  {'Kind', 'pie', 'Windows', [0 25; 25 25]}, 'korvane:badWindows'
  {'Kind', 'pie', 'Windows', [0 25; 25 50], 'Gates', [0 25; 25 50]}, 'korvane:badGates'
  {'Kind', 'flcs'}, 'korvane:badKind'
};
before = dir(work);
for c = 1:size(cases, 1)
  [id, said] = error_of(@() korvane_correlate(pie, cases{c, 1}{:}));
  failures = expect(failures, strcmp(id, cases{c, 2}) && ~isempty(regexp(said, '(must|pass|give|leave)', 'once')), ...
    sprintf('refusal %d is %s and says what to do (got ''%s'': %s)', c, cases{c, 2}, id, said));
end
% What needs the file: a T2 file has no micro times; patterns must reach
% the file's last micro time with photons.
[id, said] = error_of(@() korvane_correlate(t2, 'Lifetimes', [1 4]));
failures = expect(failures, strcmp(id, 'korvane:filtersNeedMicroTimes') && ~isempty(strfind(said, 'T3')), ...
  sprintf('Lifetimes on a T2 file: korvane:filtersNeedMicroTimes (got ''%s'': %s)', id, said));
[id, said] = error_of(@() korvane_correlate(pie, 'Patterns', good(1:100, :)));
failures = expect(failures, strcmp(id, 'korvane:badPatterns') && ~isempty(strfind(said, '100 rows')), ...
  sprintf('patterns shorter than the decay: korvane:badPatterns (got ''%s'': %s)', id, said));
% (the filter files go beside the message file, here in work)
after = dir(work);
added = setdiff({after.name}, {before.name, 'messages.txt'});
failures = expect(failures, isempty(added), sprintf('no refusal leaves a file behind (%s)', strjoin(added, ', ')));

% ---- Filters from exact patterns on a synthetic decay: a 1 ns and a 4 ns
% component and dark counts, on 24.4 ps steps of a 50 ns period, the
% response at 1.2 ns with a width of 0.12 ns. The decay is the exact mean,
% so the fit must find the response and the amplitudes again.
resolution = 1.5625e-9 / 64;
n = 2048;
truth = [1.2 0.12];
P = kv.correlate.lifetime_patterns(zeros(n, 1), resolution, n * resolution, [1 4], truth);
amplitudes = [3e5; 1e5; 2e4];
decay = struct('resolution', resolution, 'time', (0:n - 1)' * resolution, 'counts', [P * amplitudes, P * amplitudes([2 1 3])], ...
  'gates', []);
opts = kv.correlate.options({'Lifetimes', [1 4]});
f = kv.correlate.filters('synthetic', decay, n * resolution, opts);
failures = expect(failures, max(abs(f.irf(:) - [truth(1); truth(1); truth(2); truth(2)])) < 2e-3, ...
  sprintf('the response is found again: [%.4f %.4f; %.4f %.4f] ns, truly [%.2f %.2f]', f.irf', truth));
failures = expect(failures, max(abs(f.photons(:) ./ [amplitudes; amplitudes([2 1 3])] - 1)) < 1e-4, ...
  sprintf('each component''s photons are found again (%s)', mat2str(f.photons', 6)));
identity = true;
for d = 1:2
  product = f.weights(:, :, d)' * f.patterns(:, :, d);
  identity = identity && max(max(abs(product - eye(3)))) < 1e-9;
end
failures = expect(failures, identity, 'sum over m of f_k(m) p_j(m) is 1 for k = j and 0 otherwise, per detector');
failures = expect(failures, max(abs(f.share(:) - [0.75; 0.25; 0.25; 0.75] * 4 / 4.2)) < 1e-4, ...
  sprintf('share: each detector''s photons of components 1 and 2 (%s)', mat2str(f.share, 4)));
% Patterns as data: the same patterns give filters that count each once;
% steps without photons (a decay cut to zero past 30 ns) keep every weight finite.
cut = decay;
cut.counts(round(30e-9 / resolution):end, :) = 0;
optsData = kv.correlate.options({'Patterns', P, 'Components', {'fast', 'slow', 'dark'}});
g = kv.correlate.filters('synthetic', cut, n * resolution, optsData);
product = g.weights(:, :, 1)' * P;
failures = expect(failures, all(isfinite(g.weights(:))) && max(max(abs(product - eye(3)))) < 1e-9 && ...
  isequal(g.components, {'fast', 'slow', 'dark'}) && isempty(g.irf) && strcmp(g.source, 'Patterns'), ...
  'patterns as data on a decay with empty steps: finite filters, each component counted once');
% The least variance: the variance sum(F.^2 D) of component 1 is below
% that of an unweighted projection's.
D = decay.counts(:, 1);
plain = (P' * P) \ P';
failures = expect(failures, sum(f.weights(:, 1, 1) .^ 2 .* D) < 0.9 * sum(plain(1, :)' .^ 2 .* D), ...
  sprintf('the weighted filters are less noisy than an unweighted projection (%.4g vs %.4g)', ...
  sum(f.weights(:, 1, 1) .^ 2 .* D), sum(plain(1, :)' .^ 2 .* D)));

% ---- The filter file as the virtual correlator reads it.
path = fullfile(work, 'filters.txt');
% (two steps; weights(m, k, d) of component k on detector d)
small = struct('resolution', resolution, 'weights', cat(3, [1 1/3; -0.5 2e-300], [5 7; -pi 8]));
kv.correlate.filter_file(path, small);
lines = regexp(fileread(path), '\n', 'split');
values = cellfun(@(line) sscanf(line, '%f')', lines(4:5), 'UniformOutput', false);
expected = [small.weights(:, 1, 1) small.weights(:, 2, 1) small.weights(:, 1, 2) small.weights(:, 2, 2)];
failures = expect(failures, numel(lines) == 6 && isempty(lines{6}) && ...
  strcmp(lines{1}, 'virtual-correlator-filters 1') && strcmp(lines{2}, sprintf('step=%.17g', resolution)) && ...
  str2double(lines{2}(6:end)) == resolution && strcmp(lines{3}, 'bins=2') && ...
  isequal(vertcat(values{:}), expected), ...
  sprintf('the filter file: header, step, bins and one line a step of F[d][k], to the bit (%s)', ...
  strjoin(lines(1:3), ' | ')));

% ---- PIE: the windows as gates, the PIE kind and its columns in each mode.
windows = [0 25; 25 50];
gated = korvane_correlate(pie, 'Mode', 'quad', 'Segments', 4, 'Gates', windows);
p = korvane_correlate(pie, 'Mode', 'quad', 'Segments', 4, 'Kind', 'pie', 'Windows', windows);
failures = expect(failures, isequaln(p.G, gated.G) && isequal(p.columns, gated.columns) && ...
  strcmp(p.kind, 'pie') && isequal(p.windows, windows) && isequal(p.gates, windows) && ...
  isequal(p.decay.gates, windows) && isempty(gated.windows) && isempty(p.filters) && isempty(p.components), ...
  'PIE quad: the windows'' autos and crosses, the same G as the windows given as Gates, kind ''pie''');
pooled = korvane_average([p p]);
failures = expect(failures, strcmp(pooled.kind, 'pie') && isequal(pooled.columns, p.columns) && ...
  max(abs(pooled.G(:) - p.G(:))) < 1e-9, 'korvane_average of PIE results: a PIE result of the same G');
labels = {'single', {'ch1xch2'}; 'dual', {'ch1xch2', 'ch2xch1'}};
for m = 1:size(labels, 1)
  q = korvane_correlate(pie, 'Mode', labels{m, 1}, 'Segments', 4, 'Kind', 'pie', 'Windows', windows);
  cross = korvane_correlate(pie, 'Mode', labels{m, 1}, 'Kind', 'cross', 'Segments', 4, 'Gates', windows);
  failures = expect(failures, isequal(q.columns, labels{m, 2}) && isequaln(q.G, cross.G) && ...
    isequal(kv.result.column_labels(labels{m, 1}, 'pie'), labels{m, 2}), ...
    sprintf('PIE %s: the PIE cross-correlations %s', labels{m, 1}, strjoin(q.columns, ', ')));
end
% korvane_fccs takes the PIE quad result as any two-colour result; half
% the green molecules bound (Nboth 0.5, the crosstalk left out by the windows).
c = korvane_fccs(p, 'LagRange', [1e-6 10]);
failures = expect(failures, abs(c.values.Nboth - 0.5) < max(0.25, 3 * c.errors.Nboth), ...
  sprintf('korvane_fccs of PIE quad: Nboth %.3f +- %.3f (truly 0.5)', c.values.Nboth, c.errors.Nboth));
% The decay panel shades the windows.
fig = korvane_plot(p, 'Panels', {'correlation', 'decay'});
bands = findobj(fig, 'type', 'patch', 'visible', 'on');
close(fig);
fig = korvane_plot(korvane_correlate(pie, 'Mode', 'quad', 'Segments', 4), 'Panels', {'correlation', 'decay'});
none = findobj(fig, 'type', 'patch', 'visible', 'on');
close(fig);
failures = expect(failures, numel(bands) == numel(none) + 2, ...
  sprintf('korvane_plot shades the PIE windows (%d shaded areas, %d without)', numel(bands), numel(none)));

rmpath(folder);
rmdir(folder, 's');
rmdir(work, 's');
