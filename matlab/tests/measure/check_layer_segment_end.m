function failures = check_layer_segment_end(layerFolder, stubFolder)
%CHECK_LAYER_SEGMENT_END  An interrupt at every moment of a segment's end,
%   on a stand-in module that raises at a chosen call, before or after it
%   acts (as a Ctrl-C then would): from the readout that finds the
%   segment's span measured, through its stop and the readout of the
%   stopped data, to the next segment's start. Whatever moment it falls
%   on, a segment whose whole span was measured counts in G; one whose
%   span was not is in r.segments only, and no segment is there twice. On
%   the virtual clock and on the wall clock (where the module is read once
%   more before the stop).
global KORVANE_STUB_INTERRUPT KORVANE_STUB_LOG
failures = 0;
addpath(layerFolder);
addpath(stubFolder);   % the stand-in korvane comes first on the path
span = 2;              % 4 readouts of 0.5 s
for settings = {'clock=virtual', ''}
  % The calls of an uninterrupted measurement of 3 segments.
  clear korvane
  KORVANE_STUB_INTERRUPT = [];
  KORVANE_STUB_LOG = cell(0, 3);
  korvane_measure(3 * span, 'Segments', 3, 'Settings', settings{1}, 'Progress', false);
  commands = KORVANE_STUB_LOG(:, 2)';
  times = [KORVANE_STUB_LOG{:, 3}];
  starts = find(strcmp(commands, 'a'));
  % From the readout before segment 2 reaches its span to segment 3's start.
  reached = starts(2) - 1 + find(strcmp(commands(starts(2):end), 'read') & times(starts(2):end) >= span, 1);
  points = (reached - 1):starts(3);
  ok = numel(starts) == 3;
  seen = {};
  for n = points
    for when = 0:1
      clear korvane
      evalin('base', 'clear korvane_partial');
      KORVANE_STUB_INTERRUPT = [n when];
      [identifier, message] = error_of(@() korvane_measure(3 * span, 'Segments', 3, 'Settings', settings{1}, ...
        'Progress', false));
      KORVANE_STUB_INTERRUPT = [];
      p = evalin('base', 'korvane_partial');
      % Segment 2 has its span once the readout that reached it has acted;
      % on the wall clock the clean-up's own readout before its stop may
      % reach it too (the stand-in's time moves on at every readout).
      whole = n > reached || (n == reached && when == 1);
      kept = find(p.valid);
      right = strcmp(identifier, 'stub:interrupt') && p.partial && numel(p.segments) == 2 && ...
        p.segments(1).elapsed >= span;
      if right
        measured = p.segments(2).elapsed >= span;
        right = isequal(kept, 1:1 + measured) && ...
          max(abs(p.G - pooled_g(p.segments, kept, p.binTime, p.columns))) < 1e-12 && ...
          (measured == whole || (isempty(settings{1}) && measured));
      end
      ok = ok && right;
      if ~right
        fprintf('  interrupt %s call %d (%s): %s; kept %s of %d segments, segment 2 %.1f s\n', ...
          char('before' * (when == 0) + 'after ' * (when == 1)), n, commands{n}, message, mat2str(kept), ...
          numel(p.segments), p.segments(min(2, end)).elapsed);
      end
      seen{end + 1} = commands{n}; %#ok<AGROW>
    end
  end
  clock = settings{1};
  if isempty(clock)
    clock = 'wall clock';
  end
  failures = expect(failures, ok, sprintf(['%s: an interrupt before or after each of calls %d-%d (%s) ' ...
    'keeps segment 2 in G exactly when its span was measured'], clock, points(1), points(end), ...
    strjoin(unique(seen), ', ')));
end
clear korvane
clear global KORVANE_STUB_INTERRUPT KORVANE_STUB_LOG
evalin('base', 'clear korvane_partial');
rmpath(stubFolder);
rmpath(layerFolder);
fprintf('%d failed\n', failures);
