function out = fits(action, x)
%FITS  What korvane_export makes of fits. kv.formats.fits('is', x): true
%   when x is fits (a fit of korvane_fit, a struct array of them, a global
%   fit, or a cell array of these). kv.formats.fits('curves', x): the fits of
%   one curve each, as one struct array ([] for none); anything else is
%   refused with korvane:exportInputs.
switch action
  case 'is'
    out = is_fit(x) || (iscell(x) && ~isempty(x) && all(cellfun(@is_fit, x)));
  case 'curves'
    out = [];
    if isempty(x)
      return;
    end
    if ~iscell(x)
      x = {x};
    end
    for k = 1:numel(x)
      if ~is_fit(x{k})
        error('korvane:exportInputs', ...
          'korvane_export: the fits must be what korvane_fit returns (or a cell array of its results).');
      end
      f = x{k};
      if isfield(f, 'curves')
        f = f.curves;
      end
      out = [out f(:)']; %#ok<AGROW>
    end
end

function yes = is_fit(x)
yes = isstruct(x) && ~isempty(x) && isfield(x, 'model') && isfield(x, 'values') && ...
  (isfield(x, 'curves') || isfield(x, 'residuals'));
