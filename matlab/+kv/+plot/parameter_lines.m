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
% fixed ones on one line.
shared = g.shared;
textLines = {sprintf('%s, %d curves', g.model, numel(g.curves))};
if isempty(shared)
  textLines{end + 1} = 'nothing shared';
else
  textLines{end + 1} = ['shared: ' sprintf('%s ', shared{:})];
end
names = fieldnames(g.values);
fixed = {};
for k = 1:numel(names)
  name = names{k};
  [shown, scale, unit] = shown_as(name, units);
  values = g.values.(name) * scale;
  errors = g.errors.(name) * scale;
  if ~any(strcmp(g.free, name)) && all(errors == 0)
    fixed{end + 1} = sprintf('%s %.4g', shown, values(1)); %#ok<AGROW>
  elseif any(strcmp(shared, name))
    textLines{end + 1} = sprintf('%-10s %.4g +- %.2g%s', shown, values(1), errors(1), unit); %#ok<AGROW>
  else
    for c = 1:numel(values)
      textLines{end + 1} = sprintf('%-5s %-7s %.4g +- %.2g%s', shown, g.columns{c}, values(c), errors(c), unit); %#ok<AGROW>
    end
  end
end
if ~isempty(fixed)
  textLines{end + 1} = ['fixed: ' strjoin(fixed, ', ')];
end
textLines{end + 1} = sprintf('chi2red    %.3f', g.chi2red);
textLines{end + 1} = ['errors: ' g.errorMethod];
