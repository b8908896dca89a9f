function outputs = call_korvane(output_count, varargin)
  % korvane(varargin{:}) asked for output_count outputs, as a cell row.
  outputs = cell(1, output_count);
  if output_count == 0
    korvane(varargin{:});
  else
    [outputs{:}] = korvane(varargin{:});
  end
end
