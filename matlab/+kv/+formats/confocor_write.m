function files = confocor_write(r, file)
%CONFOCOR_WRITE  A Zeiss ConfoCor3 .fcs file: one data set per correlation.
%   Auto-correlations come first, each with its detector's count rates;
%   cross-correlations follow. A detector that a cross-correlation names
%   but whose auto-correlation was not measured gets a data set without a
%   correlation, and so does the missing direction of a single-mode
%   cross-correlation, so readers find the pairs they expect.
files = {file};
memo = kv.formats.memo_write(r);
present = r.columns;
if any(strcmp(present, 'ch1xch2')) || any(strcmp(present, 'ch2xch1'))
  order = {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'};
else
  order = present;
end
tab = sprintf('\t');
text = sprintf('Carl Zeiss ConfoCor3 - measurement data file - version 3.0 ANSI\n');
text = [text sprintf('BEGIN FcsData 30000\n')];
text = [text tab sprintf('Name = korvane\n')];
text = [text tab 'Comment = ' strjoin_lines(memo) sprintf('\n')];
for e = 1:numel(order)
  label = order{e};
  [a, b] = kv.result.channels({label}, 1);
  c = find(strcmp(present, label));
  text = [text tab sprintf('BEGIN FcsEntry%d 10000\n', e - 1)];
  text = [text tab tab sprintf('BEGIN FcsDataSet 10002\n')];
  inner = [tab tab tab];
  text = [text inner sprintf('AcquisitionTime = %s\n', r.started)];
  if a == b
    text = [text inner sprintf('Channel = Auto-correlation detector Ch%d\n', a)];
  else
    text = [text inner sprintf('Channel = Cross-correlation detector Ch%d versus detector Ch%d\n', a, b)];
  end
  text = [text inner sprintf('MeasurementTime = %.6f\n', r.elapsed)];
  if a == b
    text = [text inner sprintf('CountRateArray = %d 2\n', numel(r.trace.time))];
    text = [text kv.formats.export_rows([inner '%.10e' tab '%.10e\n'], [r.trace.time, r.trace.rate(:, a)])];
  else
    text = [text inner sprintf('CountRateArray = 0 2\n')];
  end
  if isempty(c)
    text = [text inner sprintf('CorrelationArraySize = 0\n') inner sprintf('CorrelationArray = 0 2\n')];
  else
    shown = ~isnan(r.G(:, c));
    text = [text inner sprintf('CorrelationArraySize = %d\n', sum(shown))];
    text = [text inner sprintf('CorrelationArray = %d 2\n', sum(shown))];
    text = [text kv.formats.export_rows([inner '%.10e' tab '%.10e\n'], [r.tau(shown), r.G(shown, c)])];
  end
  text = [text tab tab sprintf('END\n') tab sprintf('END\n')];
end
text = [text sprintf('END\n')];
% The format is Windows-1252 text: anything else becomes '?'.
text(double(text) > 126 & double(text) ~= 9) = '?';
kv.formats.write_file(file, text);


function text = strjoin_lines(lines)
text = lines{1};
for p = 2:numel(lines)
  text = [text '; ' lines{p}]; %#ok<AGROW>
end
