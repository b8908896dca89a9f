function failures = check_live_measure(distFolder)
%CHECK_LIVE_MEASURE  A window of korvane_live, set up and started through
%   its controls' callbacks, gives the result korvane_measure gives for the
%   same start text, seed and segments: the same G, Gsem, valid, count rates
%   and segments to the bit, also in the file its Save writes. Runs in a
%   real window (Octave's qt toolkit on a virtual display), on the virtual
%   correlator's virtual clock, which makes both runs the same draws.
failures = 0;
folder = layer_folder(distFolder);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(folder, 'virtual-correlator-messages.txt'));
saved = tempname();
mkdir(saved);

% mode, kind, bin time (us), duration, segments ('' for the default), start text
cases = {
  'single', 'auto',  1, 3,   '3', 'clock=virtual step=0.25 seed=7'
  'dual',   'cross', 2, 2,   '4', 'clock=virtual step=0.25 seed=11 N=2 tauD=20e-6'
  'quad',   'auto',  1, 2.5, '',  'clock=virtual step=0.5 seed=3'
  'single', 'cross', 1, 1,   '1', 'clock=virtual step=0.25 seed=5'
};
modes = {'single', 'dual', 'quad'};
kinds = {'auto', 'cross'};
app = korvane_live();
fig = app.figure;
for n = 1:size(cases, 1)
  [mode, kind, binTime, duration, segments, settings] = cases{n, :};
  set_control(fig, 'mode', 'value', find(strcmp(modes, mode)));
  set_control(fig, 'kind', 'value', find(strcmp(kinds, kind)));
  set_control(fig, 'binTime', 'string', sprintf('%g', binTime));
  set_control(fig, 'duration', 'string', sprintf('%g', duration));
  set_control(fig, 'segments', 'string', segments);
  set_control(fig, 'settings', 'string', settings);
  press(fig, 'start');
  shown = app.result();
  file = fullfile(saved, sprintf('case%d.mat', n));
  app.save(file);
  back = korvane_import(file);

  options = {'Mode', mode, 'Kind', kind, 'BinTime', binTime * 1e-6, 'Settings', settings, 'Progress', false};
  if ~isempty(segments)
    options = [options {'Segments', str2double(segments)}]; %#ok<AGROW>
  end
  measured = korvane_measure(duration, options{:});

  what = sprintf('%s %s, %g s in %d segments', mode, kind, duration, numel(measured.segments));
  failures = expect(failures, isstruct(shown) && ~shown.partial && numel(shown.segments) == numel(measured.segments), ...
    sprintf('%s: the window measured every segment (%d)', what, numel(shown.segments)));
  same = isstruct(shown) && isequaln(shown.G, measured.G) && isequaln(shown.Gsem, measured.Gsem) && ...
    isequal(shown.valid, measured.valid) && isequaln(shown.countRate, measured.countRate);
  failures = expect(failures, same, sprintf('%s: the window''s G, Gsem, valid and count rates are korvane_measure''s', what));
  failures = expect(failures, isstruct(shown) && isequaln(shown.segments, measured.segments) && ...
    isequaln(shown.trace, measured.trace) && isequaln(shown.histogram, measured.histogram) && ...
    shown.elapsed == measured.elapsed, sprintf('%s: its segments, trace and histogram too', what));
  failures = expect(failures, isequaln(back.G, measured.G) && isequaln(back.Gsem, measured.Gsem) && ...
    isequaln(back.countRate, measured.countRate), sprintf('%s: so is the file Save writes', what));
  if n == 1
    % With more than one segment the pooling shows: not the segments' plain mean.
    failures = expect(failures, ~isequaln(shown.G, mean(cat(3, shown.segments.G), 3)), ...
      sprintf('%s: G is pooled over the whole measurement, not the mean of the segments', what));
  end
end
close(fig);

clear korvane
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
rmdir(saved, 's');
fprintf('%d failed\n', failures);


function press(fig, tag)
h = findobj(fig, 'tag', tag);
callback = get(h, 'callback');
callback(h, []);


function set_control(fig, tag, property, value)
h = findobj(fig, 'tag', tag);
set(h, property, value);
callback = get(h, 'callback');
callback(h, []);
