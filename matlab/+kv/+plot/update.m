function layout = update(layout, r, f, picked, traceSpan)
%UPDATE  Puts the data of result r (and fit f, [] for none) into the
%   lines and texts of a kv.plot.layout: no axes or line is made or deleted,
%   so a refresh costs only the new data. The lines of the fit are set only
%   when the fit differs from the one they show (layout.shownFit): a
%   live window refits every few refreshes.
fitted = ~isempty(f);
% A global fit draws each of its curves over its column.
curves = f;
if fitted && isfield(f, 'curves')
  curves = f.curves;
end
% A fit is known by a few of its numbers: comparing whole fits costs more
% than a refresh may take.
shownFit = {};
for k = 1:numel(curves)
  shownFit = [shownFit {curves(k).model, curves(k).column, curves(k).chi2red, curves(k).lagRange, ...
    numel(curves(k).tau), curves(k).fit(1), curves(k).fit(end)}]; %#ok<AGROW>
end
newFit = ~isfield(layout, 'shownFit') || ~isequal(layout.shownFit, shownFit);
layout.shownFit = shownFit;
if ~isempty(layout.correlation)
  show_correlation(layout.correlation, r, f, curves, picked, newFit);
end
if ~isempty(layout.residuals) && newFit
  show_residuals(layout, r, f, curves, picked);
end
if ~isempty(layout.residuals) && ~isempty(layout.correlation)
  set(layout.residuals.axes, 'xlim', get(layout.correlation.axes, 'xlim'));
end

if ~isempty(layout.trace)
  show_trace(layout.trace, r, traceSpan);
end
if ~isempty(layout.histogram)
  show_histogram(layout.histogram, r);
end
if isfield(layout, 'decay') && ~isempty(layout.decay)
  show_decay(layout.decay, r);
end


function show_correlation(c, r, f, curves, picked, newFit)
% G(tau) of the picked columns, each with its error bars and its fit.
fitted = ~isempty(f);
tau = double(r.tau(:));
sem = nan(size(r.G));
if isfield(r, 'Gsem') && ~isempty(r.Gsem)
  sem = double(r.Gsem);
end
instrument = instrument_lag(r);
shownLags = false(size(tau));
% The values that set G's axis: the lags that hold the sample.
sampleValues = [];
for n = 1:numel(picked)
  col = picked(n);
  G = double(r.G(:, col));
  shown = isfinite(G) & tau > 0;
  shownLags = shownLags | shown;
  inside = shown & tau > instrument;
  own = curve_of(r, curves, col);
  if ~isempty(own)
    inside = shown & tau >= own.lagRange(1) & tau <= own.lagRange(2);
  end
  sampleValues = [sampleValues; G(inside)]; %#ok<AGROW>
  if newFit
    if isempty(own)
      put(c.model(n), [], []);
    else
      lagGrid = logspace(log10(own.lagRange(1)), log10(own.lagRange(2)), 400)';
      p = cellfun(@(name) own.values.(name), own.parameters);
      put(c.model(n), lagGrid, kv.fit.model_curve(kv.fit.models(own.model), p, lagGrid));
    end
  end
  put(c.points(n), tau(inside), G(inside));
  put(c.outside(n), tau(shown & ~inside), G(shown & ~inside));
  bars = shown & isfinite(sem(:, col));
  % Error bars as one line of vertical segments, NaN-separated.
  xs = [tau(bars) tau(bars) nan(sum(bars), 1)]';
  ys = [G(bars) - sem(bars, col) G(bars) + sem(bars, col) nan(sum(bars), 1)]';
  put(c.bars(n), xs(:), ys(:));
end
heading = 'G(\tau)';
if fitted && numel(curves) == 1
  heading = sprintf('%s fit of %s', f.model, curves.column);
elseif fitted
  heading = sprintf('%s global fit of %d curves', f.model, numel(curves));
end
put_text(c.title, heading);
if any(shownLags)
  lagLimits = [min(tau(shownLags)) max(tau(shownLags))];
  if lagLimits(2) <= lagLimits(1)
    lagLimits(2) = 2 * lagLimits(1);
  end
  set(c.axes, 'xlim', lagLimits);
end
if instrument > 0 && ~isempty(sampleValues)
  % Scaled to the sample's lags: the instrument's (G - 1 of -1 below a dead
  % time, several at afterpulsing) would flatten the decay.
  spread = max(sampleValues) - min(sampleValues);
  spread = max(spread, 1e-3 * max(abs(sampleValues)));
  gLimits = [min(sampleValues) - 0.08 * spread, max(sampleValues) + 0.08 * spread];
  set(c.axes, 'ylim', gLimits);
  if any(shownLags) && instrument > min(tau(shownLags))
    edge = min(instrument, lagLimits(2));
    put_patch(c.instrument, [lagLimits(1) edge edge lagLimits(1)], gLimits([1 1 2 2]));
    set(c.instrumentLabel, 'position', [sqrt(lagLimits(1) * edge), gLimits(1), 0]);
  else
    put_patch(c.instrument, [], []);
  end
else
  set(c.axes, 'ylimmode', 'auto');
  put_patch(c.instrument, [], []);
  set(c.instrumentLabel, 'position', [NaN NaN 0]);
end


function show_residuals(layout, r, f, curves, picked)
% The weighted residuals of each fitted column and the fitted values' box.
fitted = ~isempty(f);
e = layout.residuals;
spread = 3;
span = [Inf -Inf];
for n = 1:numel(picked)
  own = [];
  if fitted
    own = curve_of(r, curves, picked(n));
  end
  if isempty(own)
    put(e.dots(n), [], []);
    continue;
  end
  weighted = double(own.weightedResiduals(:));
  put(e.dots(n), own.tau, weighted);
  spread = max([spread; abs(weighted(isfinite(weighted)))]);
  span = [min(span(1), own.lagRange(1)) max(span(2), own.lagRange(2))];
end
if fitted
  put(e.zero, span, [0 0]);
  set(e.axes, 'ylim', 1.05 * [-spread spread]);
else
  put(e.zero, [], []);
end
textLines = {'no fit'};
if fitted
  textLines = kv.plot.parameter_lines(f);
end
texts = layout.board.texts;
for k = 1:numel(texts)
  if k <= numel(textLines)
    put_text(texts(k), textLines{k});
  else
    put_text(texts(k), '');
  end
end


function show_trace(t, r, traceSpan)
% The count-rate trace of both channels, the last traceSpan seconds.
time = [];
rate = zeros(0, 2);
if isfield(r, 'trace') && isstruct(r.trace) && isfield(r.trace, 'time') && isfield(r.trace, 'rate')
  time = double(r.trace.time(:));
  rate = double(r.trace.rate);
end
latest = 0;
if ~isempty(time)
  latest = time(end);
end
kept = time >= latest - traceSpan;
for k = 1:2
  if size(rate, 2) >= k && any(isfinite(rate(kept, k)))
    put(t.lines(k), time(kept), rate(kept, k) / 1000);
  else
    put(t.lines(k), [], []);
  end
end
if isfinite(traceSpan)
  % Grows until the span is full, then scrolls.
  set(t.axes, 'xlim', [max(0, latest - traceSpan) max(latest, 1)]);
elseif latest > 0
  set(t.axes, 'xlim', [0 latest]);
end


function show_decay(d, r)
% Each detector's micro-time histogram (korvane_correlate of a T3 file) in
% bins of 16 steps, its gates shaded; empty for a result without one.
for k = 1:2
  put(d.lines(k), [], []);
  for piece = 1:2
    set(d.gates(k, piece), 'visible', 'off');
  end
end
set(d.patterns, 'visible', 'off');
if isfield(r, 'kind') && strcmp(r.kind, 'pie')
  set(d.title, 'string', 'decay (shaded: PIE windows)');
elseif isfield(r, 'filters') && isstruct(r.filters) && ~isempty(r.filters)
  set(d.title, 'string', 'decay (grey: detectors 1, 2; components dashed on 1, dotted on 2)');
else
  set(d.title, 'string', 'decay (shaded: gates)');
end
if ~isfield(r, 'decay') || ~isstruct(r.decay) || isempty(r.decay)
  return;
end
merge = 16;
steps = floor(size(r.decay.counts, 1) / merge) * merge;
if steps == 0
  return;
end
counts = squeeze(sum(reshape(r.decay.counts(1:steps, :), merge, steps / merge, 2), 1));
counts = reshape(counts, [], 2);
ns = ((0:size(counts, 1) - 1)' * merge + merge / 2) * r.decay.resolution * 1e9;
span = steps * r.decay.resolution * 1e9;
highest = max(1, max(counts(:)));
for k = 1:2
  seen = counts(:, k) > 0;
  put(d.lines(k), ns(seen), counts(seen, k));
end
if isfield(r.decay, 'gates') && ~isempty(r.decay.gates)
  for k = 1:2
    from = r.decay.gates(k, 1);
    to = r.decay.gates(k, 2);
    if to > from
      bands = [from to; NaN NaN];
    else
      bands = [from span; 0 to];
    end
    for piece = 1:2
      if all(isfinite(bands(piece, :)))
        % Detector 2's band over the upper half of the height, 1's the lower.
        if k == 1
          y = [0.5 sqrt(0.5 * highest * 3)];
        else
          y = [sqrt(0.5 * highest * 3) highest * 3];
        end
        set(d.gates(k, piece), 'vertices', [bands(piece, [1 2 2 1])' y([1 1 2 2])'], 'faces', 1:4, ...
          'visible', 'on');
      end
    end
  end
end
if isfield(r, 'filters') && isstruct(r.filters) && ~isempty(r.filters) && isfield(r.filters, 'patterns')
  % Each component's expected photons per bin of the panel: its pattern
  % times its photons, over the same bins of 16 steps.
  % The detectors' decays in greys then, the components in the colours of
  % their curves (the background's grey).
  P = r.filters.patterns;
  rows = floor(min(size(P, 1), steps) / merge) * merge;
  K = min(size(P, 2), size(d.patterns, 2));
  palette = kv.plot.colours();
  set(d.lines(1), 'color', [0.25 0.25 0.25]);
  set(d.lines(2), 'color', [0.6 0.6 0.6]);
  shown = zeros(1, 0);
  for component = 1:K
    colour = [0.45 0.45 0.45];
    if component <= 2
      colour = palette(component, :);
    end
    first = 0;
    for k = 1:2
      expected = r.filters.photons(component, k) * sum(reshape(P(1:rows, component, k), merge, []), 1)';
      expected(expected < 0.5) = NaN;   % below the axis: a gap, not a line across it
      if any(isfinite(expected))
        put(d.patterns(k, component), ns(1:numel(expected)), expected);
        set(d.patterns(k, component), 'visible', 'on', 'color', colour);
        if first == 0
          first = d.patterns(k, component);
        end
      end
    end
    if first ~= 0
      shown(end + 1) = first; %#ok<AGROW>
    end
  end
  if ~isempty(shown)
    legend(shown, r.filters.components(1:numel(shown)), 'location', 'northeast');
  end
else
  colours = kv.plot.colours();
  set(d.lines(1), 'color', colours(1, :));
  set(d.lines(2), 'color', colours(2, :));
end
set(d.axes, 'xlim', [0 span], 'ylim', [0.5 highest * 3]);


function show_histogram(h, r)
% Each channel's photon counting histogram beside the Poisson law of its mean.
counts = zeros(0, 2);
binTime = NaN;
if isfield(r, 'histogram') && isstruct(r.histogram) && isfield(r.histogram, 'counts')
  counts = double(r.histogram.counts);
  if isfield(r.histogram, 'binTime')
    binTime = r.histogram.binTime;
  end
end
most = 1;
highest = 1;
for k = 1:2
  if size(counts, 2) >= k && all(isfinite(counts(:, k))) && sum(counts(:, k)) > 0
    bins = sum(counts(:, k));
    held = (0:find(counts(:, k) > 0, 1, 'last') - 1)';
    share = counts(held + 1, k) / bins;
    meanCount = sum(held .* share);
    seen = share > 0;   % a log axis shows no empty entries
    put(h.measured(k), held(seen), share(seen));
    put(h.poisson(k), held, exp(-meanCount + held * log(meanCount) - gammaln(held + 1)));
    most = max(most, bins);
    highest = max(highest, held(end));
  else
    put(h.measured(k), [], []);
    put(h.poisson(k), [], []);
  end
end
set(h.axes, 'ylim', [0.5 / most 1], 'xlim', [0 highest]);
if isfinite(binTime)
  put_text(h.label, sprintf('photons per %g \\mus bin', binTime * 1e6));
end

function own = curve_of(r, curves, column)
% The fit among curves of column `column` of r, [] for none.
own = [];
for k = 1:numel(curves)
  if isequal(kv.plot.fitted_column(r, curves(k)), column)
    own = curves(k);
    return;
  end
end


function put(handle, x, y)
% An empty line keeps one NaN point: both hosts then keep it without data.
if isempty(x)
  x = NaN;
  y = NaN;
end
set(handle, 'xdata', x, 'ydata', y);


function lag = instrument_lag(r)
% The lag below which a recording shows its detectors, 0 where r has none.
lag = 0;
if isfield(r, 'instrumentLag') && isnumeric(r.instrumentLag) && isscalar(r.instrumentLag) && ...
    isfinite(r.instrumentLag) && r.instrumentLag > 0
  lag = double(r.instrumentLag);
end


function put_patch(handle, x, y)
if isempty(x)
  x = NaN(1, 4);
  y = NaN(1, 4);
end
set(handle, 'xdata', x(:), 'ydata', y(:));


function put_text(handle, text)
% Setting a text lays the axes out anew, which costs more than a line's data:
% only a text that changed is set.
if ~strcmp(get(handle, 'string'), text)
  set(handle, 'string', text);
end
