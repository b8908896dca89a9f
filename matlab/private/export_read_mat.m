function r = export_read_mat(file)
%EXPORT_READ_MAT  A .mat file: the struct r of korvane_export, or a struct g
%   of MATLAB FCS programs (g.act/g.ac auto-correlations and g.dct/g.dc
%   cross-correlations, G-1 with one column per segment, lag times in s).
try
  saved = load(file);
catch
  error('korvane:importFile', 'korvane_import: %s is not a .mat file it can load.', file);
end
if isfield(saved, 'r')
  export_check_result('korvane_import', saved.r);
  export_check_sizes(file, saved.r);
  r = saved.r;
  return;
end
if ~isfield(saved, 'g') || ~isstruct(saved.g)
  error('korvane:importFormat', 'korvane_import: %s holds neither a result struct r nor a struct g of correlations.', file);
end
g = saved.g;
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
      labels{end + 1} = directions{min(p, 2)}; %#ok<AGROW>
    end
    curves{end + 1} = sets{p}; %#ok<AGROW>
    taus{end + 1} = times{min(p, numel(times))}(:); %#ok<AGROW>
  end
end
if isfield(g, 'columns') && iscellstr(g.columns) && isempty(setxor(g.columns, labels))
  % The columns in the order the result had them.
  [~, order] = ismember(g.columns, labels);
  labels = labels(order);
  curves = curves(order);
  taus = taus(order);
end
if isempty(labels)
  error('korvane:importFormat', 'korvane_import: the struct g in %s holds no correlations (g.ac or g.dc).', file);
end
tau = taus{1};
S = size(curves{1}, 2);
info.segmentG = NaN(numel(tau), numel(labels), S);
for c = 1:numel(labels)
  if numel(taus{c}) ~= numel(tau) || size(curves{c}, 2) ~= S
    error('korvane:importFormat', 'korvane_import: the correlations in %s differ in lags or segments.', file);
  end
  info.segmentG(:, c, :) = reshape(curves{c} + 1, numel(tau), 1, S);
end
info.tau = tau;
info.columns = labels;
if isfield(g, 'kept')
  info.valid = false(1, S);
  info.valid(g.kept) = true;
else
  info.valid = true(1, S);
end
info.G = mean(info.segmentG(:, :, info.valid), 3);
if isfield(g, 'countRate')
  info.countRate = g.countRate * 1000;
end
r = export_assemble(info);


function cells = as_cells(value)
if iscell(value)
  cells = value;
else
  cells = {value};
end
