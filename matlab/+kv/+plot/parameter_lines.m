function textLines = parameter_lines(f)
%PARAMETER_LINES  The text of the parameter box: one line per value of
%   f.values with its error (times in us, counts per molecule in kHz,
%   diffusion coefficients in um^2/s, concentration in nM), then chi2red,
%   the error method and the lags fitted.
% name pattern, shown as, scale, unit
units = {
  '^tau',              '',      1e6,  ' us'
  '^countsPerMolecule$', 'cpm', 1e-3, ' kHz'
  '^D\d*$',            '',      1e12, ' um^2/s'
  '^concentration$',   'conc.', 1e9,  ' nM'
};
if isfield(f, 'curves')
  textLines = global_lines(f, units);
  return;
end
textLines = {f.model, ''};
names = fieldnames(f.values);
for k = 1:numel(names)
  name = names{k};
  [shown, scale, unit] = shown_as(name, units);
  value = f.values.(name) * scale;
  err = f.errors.(name) * scale;
  if any(strcmp(f.free, name)) || err > 0
    textLines{end + 1} = sprintf('%-10s %.4g +- %.2g%s', shown, value, err, unit); %#ok<AGROW>
  else
    textLines{end + 1} = sprintf('%-10s %.4g%s (fixed)', shown, value, unit); %#ok<AGROW>
  end
end
textLines{end + 1} = '';
textLines{end + 1} = sprintf('chi2red    %.3f', f.chi2red);
textLines{end + 1} = 'errors:';
textLines{end + 1} = ['  ' f.errorMethod];
textLines{end + 1} = sprintf('lags %.3g to %.3g s', f.lagRange(1), f.lagRange(2));


function [shown, scale, unit] = shown_as(name, units)
shown = name;
scale = 1;
unit = '';
for u = 1:size(units, 1)
  if ~isempty(regexp(name, units{u, 1}, 'once'))
    if ~isempty(units{u, 2})
      shown = units{u, 2};
    end
    scale = units{u, 3};
    unit = units{u, 4};
  end
end


function textLines = global_lines(g, units)
% A global fit: the shared values once, the others curve by curve, the
% fixed ones on one line (a value both shared and fixed is fixed). The fit
% of korvane_fccs carries what it found (g.fccs): the numbers of molecules
% of each kind and the bound fractions take the place of the curves' N
% and Ncorrected, which are only the amplitudes they come from.
fixedNames = {};
names = fieldnames(g.values);
for k = 1:numel(names)
  if ~any(strcmp(g.free, names{k})) && all(g.errors.(names{k}) == 0)
    fixedNames{end + 1} = names{k}; %#ok<AGROW>
  end
end
shared = setdiff(g.shared, fixedNames, 'stable');
fccs = isfield(g, 'fccs') && isstruct(g.fccs) && isfield(g.fccs, 'values');
textLines = {sprintf('%s, %d curves', g.model, numel(g.curves))};
if isempty(g.shared)
  textLines{end + 1} = 'nothing shared';
elseif ~isempty(shared)
  textLines{end + 1} = ['shared: ' sprintf('%s ', shared{:})];
end
fixed = {};
for k = 1:numel(names)
  name = names{k};
  if fccs && any(strcmp(name, {'N', 'Ncorrected'}))
    continue;
  end
  [shown, scale, unit] = shown_as(name, units);
  values = g.values.(name) * scale;
  errors = g.errors.(name) * scale;
  if ~any(strcmp(g.free, name)) && all(errors == 0)
    fixed{end + 1} = sprintf('%s %.4g', shown, values(1)); %#ok<AGROW>
  elseif any(strcmp(shared, name))
    textLines{end + 1} = sprintf('%-10s %.4g +- %.2g%s', shown, values(1), errors(1), unit); %#ok<AGROW>
  else
    for c = 1:numel(values)
      % A curve without the value (the cross-correlation of korvane_fccs
      % has no counts per molecule) gets no line; one without its error
      % says so rather than show NaN.
      if isnan(values(c))
        continue;
      elseif isnan(errors(c))
        textLines{end + 1} = sprintf('%-5s %-7s %.4g%s (no error)', shown, g.columns{c}, values(c), unit); %#ok<AGROW>
      else
        textLines{end + 1} = sprintf('%-5s %-7s %.4g +- %.2g%s', shown, g.columns{c}, values(c), errors(c), unit); %#ok<AGROW>
      end
    end
  end
end
if ~isempty(fixed)
  textLines{end + 1} = ['fixed: ' strjoin(fixed, ', ')];
end
if fccs
  textLines = [textLines fccs_lines(g.fccs)];
end
textLines{end + 1} = sprintf('chi2red    %.3f', g.chi2red);
textLines{end + 1} = ['errors: ' g.errorMethod];


function textLines = fccs_lines(c)
% The molecules of each kind and the bound fractions korvane_fccs found,
% with their errors, and the upper bounds where it gives them.
textLines = {'molecules in the focus:'};
rows = {'Ngreen', 'Ngreen', 1, ''; 'Nred', 'Nred', 1, ''; 'Nboth', 'Nboth', 1, ''
  'fractionGreenBound', 'green bound', 100, ' %'; 'fractionRedBound', 'red bound', 100, ' %'};
for k = 1:size(rows, 1)
  [name, shown, scale, unit] = rows{k, :};
  if ~isfield(c.values, name)
    continue;
  end
  err = NaN;
  if isfield(c, 'errors') && isfield(c.errors, name)
    err = c.errors.(name);
  end
  line = sprintf('%-11s %.3g +- %.2g%s', shown, c.values.(name) * scale, err * scale, unit);
  if isfield(c, 'upperBound') && isstruct(c.upperBound) && isfield(c.upperBound, name) && ...
      isfinite(c.upperBound.(name))
    line = sprintf('%s (< %.3g)', line, c.upperBound.(name) * scale);
  end
  textLines{end + 1} = line; %#ok<AGROW>
end
