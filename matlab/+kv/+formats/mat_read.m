function r = mat_read(file)
%MAT_READ  A .mat file: the struct r of korvane_export, or a struct g
%   of MATLAB FCS programs (g.act/g.ac auto-correlations and g.dct/g.dc
%   cross-correlations, G-1 with one column per segment, lag times in s).
% Only r and g are loaded, and where the host lists a file's variables
% without loading them (MATLAB's whos -file) their sizes are checked first;
% Octave's whos -file loads the whole file to list it, so there the
% variables are only loaded by name.
limit = 512;
if ~exist('OCTAVE_VERSION', 'builtin')
  try
    listing = whos('-file', file);
  catch
    error('korvane:importFile', 'korvane_import: %s is not a .mat file it can load.', file);
  end
  listing = listing(ismember({listing.name}, {'r', 'g'}));
  for k = 1:numel(listing)
    if listing(k).bytes > limit * 2^20
      error('korvane:importFormat', ...
        ['korvane_import: the variable %s in %s takes %.0f MB in memory, more than the %d MB a result of ' ...
         'korvane or a struct g of correlations holds; it is not read.'], listing(k).name, file, ...
        listing(k).bytes / 2^20, limit);
    end
  end
end
state = warning('off', 'all');
try
  saved = load(file, 'r', 'g');
catch
  warning(state);
  error('korvane:importFile', 'korvane_import: %s is not a .mat file it can load.', file);
end
warning(state);
if isfield(saved, 'r')
  kv.result.check(saved.r, 'import', 'korvane_import', file);
  r = kv.result.make(saved.r);
  return;
end
if ~isfield(saved, 'g') || ~isstruct(saved.g)
  error('korvane:importFormat', 'korvane_import: %s holds neither a result struct r nor a struct g of correlations.', file);
end
g = saved.g;
why = g_fault(g);
if ~isempty(why)
  error('korvane:importFormat', 'korvane_import: the struct g in %s is not one of correlations it can read: %s.', file, why);
end
labels = {};
curves = {};
taus = {};
for family = {'ac', 'dc'}
  name = family{1};
  if ~isfield(g, name)
    continue;
  end
  sets = as_cells(g.(name));
  times = as_cells(g.([name 't']));
  for p = 1:numel(sets)
    if strcmp(name, 'ac')
      labels{end + 1} = sprintf('ch%dxch%d', p, p); %#ok<AGROW>
    else
      directions = {'ch1xch2', 'ch2xch1'};
      labels{end + 1} = directions{p}; %#ok<AGROW>
    end
    curves{end + 1} = double(sets{p}); %#ok<AGROW>
    taus{end + 1} = double(times{min(p, numel(times))}(:)); %#ok<AGROW>
  end
end
if isfield(g, 'columns') && iscellstr(g.columns) && isempty(setxor(g.columns, labels))
  % The columns in the order the result had them.
  [~, order] = ismember(g.columns, labels);
  labels = labels(order);
  curves = curves(order);
  taus = taus(order);
end
tau = taus{1};
S = size(curves{1}, 2);
info.segmentG = NaN(numel(tau), numel(labels), S);
for c = 1:numel(labels)
  info.segmentG(:, c, :) = reshape(curves{c} + 1, numel(tau), 1, S);
end
info.tau = tau;
info.columns = labels;
if isfield(g, 'kept')
  info.valid = false(1, S);
  info.valid(double(g.kept)) = true;
else
  info.valid = true(1, S);
end
info.G = mean(info.segmentG(:, :, info.valid), 3);
if isfield(g, 'countRate')
  info.countRate = reshape(double(g.countRate), 1, 2) * 1000;
end
r = kv.formats.assemble(info);


function why = g_fault(g)
% Why the struct g cannot be read as correlations ('' when it can): the
% curves g.ac and g.dc (a matrix or cells of matrices, L x S of real
% numbers), their lag times g.act and g.dct (one vector of L, or one per
% curve), at most two curves of each, g.kept whole numbers from 1 to S and
% g.countRate two numbers. Checked before anything is made from them.
why = '';
families = {'ac', 'dc'};
L = [];
S = [];
found = false;
for f = 1:2
  name = families{f};
  if ~isfield(g, name)
    continue;
  end
  found = true;
  sets = as_cells(g.(name));
  if ~isfield(g, [name 't'])
    why = sprintf('g.%s has no lag times g.%st', name, name);
    return;
  end
  times = as_cells(g.([name 't']));
  if isempty(sets) || numel(sets) > 2
    why = sprintf('g.%s holds %d curves where one or two belong', name, numel(sets));
    return;
  end
  if isempty(times) || (numel(times) ~= 1 && numel(times) ~= numel(sets))
    why = sprintf('g.%st holds %d lag vectors for %d curves', name, numel(times), numel(sets));
    return;
  end
  for p = 1:numel(sets)
    curve = sets{p};
    lags = times{min(p, numel(times))};
    if ~real_numbers(curve) || ndims(curve) ~= 2 || isempty(curve)
      why = sprintf('curve %d of g.%s is not a matrix of numbers', p, name);
      return;
    end
    if ~real_numbers(lags) || ~isvector(lags) || ~all(isfinite(lags(:)))
      why = sprintf('the lag times of curve %d of g.%s are not a vector of numbers', p, name);
      return;
    end
    if isempty(L)
      L = numel(lags);
      S = size(curve, 2);
    end
    if numel(lags) ~= L || size(curve, 1) ~= L || size(curve, 2) ~= S
      why = 'the curves differ in lags or segments, or a curve has not one row per lag';
      return;
    end
  end
end
if ~found
  why = 'it holds no correlations (g.ac or g.dc)';
elseif isfield(g, 'kept') && (~real_numbers(g.kept) || ~all(isfinite(double(g.kept(:)))) || ...
    any(double(g.kept(:)) ~= round(double(g.kept(:)))) || any(g.kept(:) < 1) || any(g.kept(:) > S))
  why = sprintf('g.kept is not a list of segment numbers from 1 to %d', S);
elseif isfield(g, 'countRate') && (~real_numbers(g.countRate) || numel(g.countRate) ~= 2)
  why = 'g.countRate is not two numbers (kHz per channel)';
end


function yes = real_numbers(value)
yes = (isnumeric(value) || islogical(value)) && isreal(value);


function cells = as_cells(value)
if iscell(value)
  cells = value;
else
  cells = {value};
end
