function textLines = plot_parameter_lines(f)
%PLOT_PARAMETER_LINES  The text of the parameter box: one line per value of
%   f.values with its error, times in us, then chi2red and the error method.
textLines = {f.model, ''};
names = fieldnames(f.values);
for k = 1:numel(names)
  name = names{k};
  value = f.values.(name);
  err = f.errors.(name);
  unit = '';
  if strncmp(name, 'tau', 3)
    value = value * 1e6;
    err = err * 1e6;
    unit = ' us';
  elseif strcmp(name, 'countsPerMolecule')
    name = 'cpm';
    value = value / 1e3;
    err = err / 1e3;
    unit = ' kHz';
  elseif strncmp(name, 'D', 1)
    value = value * 1e12;
    err = err * 1e12;
    unit = ' um^2/s';
  elseif strcmp(name, 'concentration')
    name = 'conc.';
    value = value * 1e9;
    err = err * 1e9;
    unit = ' nM';
  end
  if any(strcmp(f.free, names{k})) || err > 0
    textLines{end + 1} = sprintf('%-10s %.4g +- %.2g%s', name, value, err, unit); %#ok<AGROW>
  else
    textLines{end + 1} = sprintf('%-10s %.4g%s (fixed)', name, value, unit); %#ok<AGROW>
  end
end
textLines{end + 1} = '';
textLines{end + 1} = sprintf('chi2red    %.3f', f.chi2red);
textLines{end + 1} = 'errors:';
textLines{end + 1} = ['  ' f.errorMethod];
textLines{end + 1} = sprintf('lags %.3g to %.3g s', f.lagRange(1), f.lagRange(2));
