function raw = script_distinct_readout(trace_length)
  % Scripts a readout whose every element tells where it came from, with a
  % negative-zero and a NaN denominator product in the first column, and
  % returns what was scripted.
  k = (0:1247)';
  raw.numerator = 1 + k;
  raw.lagWeight = 10 + (0:1119)';
  raw.denomFirst = 2 + 0.5 * k;
  raw.denomSecond = 3 + 0.25 * k;
  raw.denomFirst(1) = -0;
  raw.denomFirst(6) = NaN;
  % Values a float holds exactly.
  raw.traceFirst = 0.5 * (1:512)';
  raw.traceSecond = 1000 + 0.25 * (1:512)';
  raw.histogramFirst = 3 * (1:2048)';
  raw.histogramSecond = -(1:2048)';
  raw.traceLength = trace_length;
  raw.scalar = 0.1;
  for field = fieldnames(raw)'
    fakectl('set', field{1}, raw.(field{1}));
  end
  fakectl('set', 'writeScalar', 1);
end
