function text = fit_table(fits)
%FIT_TABLE  The fit table's text: one row per fitted curve,
%   comma-separated: source, column, model, chi2red, then every parameter of
%   any of the fits with its error (empty where a fit has no such
%   parameter), a header line first.
names = {};
for k = 1:numel(fits)
  fields = fieldnames(fits(k).values);
  names = [names fields(~ismember(fields, names))']; %#ok<AGROW>
end
header = {'source', 'column', 'model', 'chi2red'};
for n = 1:numel(names)
  header = [header names(n) {[names{n} ' error']}]; %#ok<AGROW>
end
text = [strjoin(cellfun(@quoted, header, 'UniformOutput', false), ',') sprintf('\n')];
for k = 1:numel(fits)
  f = fits(k);
  source = '';
  if isfield(f, 'source')
    source = f.source;
  end
  cells = {quoted(source), quoted(f.column), quoted(f.model), number(f.chi2red)};
  for n = 1:numel(names)
    if isfield(f.values, names{n})
      cells = [cells {number(f.values.(names{n})), number(f.errors.(names{n}))}]; %#ok<AGROW>
    else
      cells = [cells {'', ''}]; %#ok<AGROW>
    end
  end
  text = [text strjoin(cells, ',') sprintf('\n')]; %#ok<AGROW>
end

function text = quoted(value)
% A text field in double quotes, its own quotes doubled, on one line.
text = ['"' strrep(kv.formats.escaped(value), '"', '""') '"'];

function text = number(value)
text = sprintf('%.10g', value);
