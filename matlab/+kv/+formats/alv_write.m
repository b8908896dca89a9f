function files = alv_write(r, file)
%ALV_WRITE  An ALV .asc file: ALV-5000/E-WIN for single mode, ALV-7004/USB
%   (four correlation columns) for dual and quad mode.
files = {file};
memo = kv.formats.memo_write(r);
started = [r.started '                   '];
text = '';
singleMode = strcmp(r.mode, 'single');
if singleMode
  text = sprintf('ALV-5000/E-WIN Data\n');
else
  text = sprintf('ALV-7004/USB\n');
end
text = [text sprintf('Date :\t"%s"\n', started(1:10))];
text = [text sprintf('Time :\t"%s"\n', strtrim(started(12:19)))];
text = [text sprintf('Samplename : \t"korvane"\n')];
for p = 1:numel(memo)
  % Readers take any line that names the mode as the mode line.
  text = [text sprintf('SampMemo(%d) : \t"%s"\n', p - 1, strrep(strrep(memo{p}, 'Mode', 'mode'), '"', ''''))]; %#ok<AGROW>
end
text = [text sprintf('Duration [s] :\t%.6f\n', r.elapsed)];
text = [text sprintf('Runs :\t%d\n', numel(r.valid))];
if singleMode
  if strcmp(r.kind, 'auto')
    text = [text sprintf('Mode :\t"SINGLE AUTO CH0"\n')];
  else
    text = [text sprintf('Mode :\t"SINGLE CROSS CH0"\n')];
  end
else
  text = [text sprintf('Mode :\t"A-CH0+1  C-CH0/1+1/0"\n')];
end
rates = r.countRate / 1000;
rates(isnan(rates)) = 0;
text = [text sprintf('MeanCR0 [kHz] :\t%.6f\nMeanCR1 [kHz] :\t%.6f\n', rates)];

shown = all(~isnan(r.G), 2);
if singleMode
  G = r.G(shown, 1) - 1;
else
  % The four columns of the multi-channel file; one the mode did not
  % measure stays zero.
  order = {'ch1xch1', 'ch2xch2', 'ch1xch2', 'ch2xch1'};
  G = zeros(sum(shown), 4);
  for c = 1:numel(r.columns)
    G(:, strcmp(order, r.columns{c})) = r.G(shown, c) - 1;
  end
end
text = [text sprintf('\n"Correlation"\n')];
text = [text kv.formats.export_rows(['%16.10E' repmat('\t%16.10E', 1, size(G, 2)) '\n'], [r.tau(shown) * 1000, G])];
text = [text sprintf('\n"Count Rate"\n')];
kHz = r.trace.rate / 1000;
if singleMode && strcmp(r.kind, 'auto')
  trace = [r.trace.time, kHz(:, 1)];
elseif singleMode
  trace = [r.trace.time, kHz];
else
  % The multi-channel file repeats the two channels in columns 3 and 4.
  trace = [r.trace.time, kHz, kHz];
end
text = [text kv.formats.export_rows(['%16.10E' repmat('\t%16.10E', 1, size(trace, 2) - 1) '\n'], trace)];
kv.formats.write_file(file, text);
