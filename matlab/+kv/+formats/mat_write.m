function files = mat_write(r, file, fits)
%MAT_WRITE  The result struct r and the struct g of MATLAB FCS programs,
%   and the fits when there are any.
files = {file};
S = numel(r.segments);
L = numel(r.tau);
g.act = {};
g.ac = {};
g.trace = {};
g.dct = {};
g.dc = {};
for c = 1:numel(r.columns)
  [a, b] = kv.result.channels(r.columns, c);
  if S > 0
    perSegment = reshape([r.segments.G], L, numel(r.columns), S);
    curves = squeeze(perSegment(:, c, :)) - 1;
    curves = reshape(curves, L, S);
    rates = reshape([r.segments.countRate], 2, S);
    rates = rates(a, :) / 1000;
  else
    curves = r.G(:, c) - 1;
    rates = r.countRate(a) / 1000;
  end
  if a == b
    g.act{end + 1} = r.tau;
    g.ac{end + 1} = curves;
    g.trace{end + 1} = rates;
  else
    g.dct{end + 1} = r.tau;
    g.dc{end + 1} = curves;
  end
end
g.columns = r.columns;
g.average = r.G - 1;
g.sem = r.Gsem;
g.countRate = r.countRate / 1000;
g.kept = find(r.valid);
variables.r = r;
variables.g = g;
variables.korvaneVersion = korvane_version();
if ~isempty(fits)
  variables.fits = fits;
end
kv.formats.write_file(file, variables);
