function import_benchmark(layer, rows, blankMB)
  % Time and peak memory of korvane_import on large files beside their
  % size: a PyCorrFit CSV of rows lag rows, an ALV file of rows correlation
  % rows, a CSV of rows alternating with comment lines (3 MB at the
  % default of a million rows), and files of blankMB MB (default 20) of
  % blank lines (a CSV, an ALV file) or of ALV header lines around a few
  % rows. Each read runs in an Octave process of its
  % own; its memory is the peak resident size above what the process held
  % before the read. layer is a folder holding korvane_import.m and its
  % package folder +kv (or, for an earlier layer, private/); KORVANE_IMPORT_COMPARE names a second one (an earlier
  % version, say), measured in the same run and printed beside it.
  if nargin < 2
    rows = 1e6;
  end
  if nargin < 3
    blankMB = 20;
  end
  layers = {layer};
  names = {'this'};
  compare = getenv('KORVANE_IMPORT_COMPARE');
  if ~isempty(compare)
    layers{end + 1} = compare;
    names{end + 1} = 'compare';
  end
  work = tempname();
  mkdir(work);
  files = [make_files(work, rows, ''); make_blank_files(work, blankMB * 1e6, '')];
  small = [make_files(work, 100, 'small_'); make_blank_files(work, 100, 'small_')];
  files(:, 4) = small(:, 1);
  octave = fullfile(OCTAVE_HOME, 'bin', 'octave-cli');
  printf('%-34s %9s %9s  %-8s %9s %12s %9s\n', 'file', 'MB', 'rows', 'layer', 's', 'peak MiB', 'peak/size');
  for f = 1:size(files, 1)
    info = dir(files{f, 1});
    for k = 1:numel(layers)
      command = sprintf('"%s" -q -f --path "%s" --eval "import_one(''%s'', ''%s'', ''%s'')"', ...
        octave, fileparts(mfilename('fullpath')), layers{k}, files{f, 1}, files{f, 4});
      [status, output] = system(command);
      figures = sscanf(output, '%f');
      if status ~= 0 || numel(figures) < 3
        printf('%-34s %9.2f %9d  %-8s failed: %s\n', files{f, 2}, info.bytes / 1e6, files{f, 3}, names{k}, strtrim(output));
        continue;
      end
      printf('%-34s %9.2f %9d  %-8s %9.2f %12.1f %9.2f\n', files{f, 2}, info.bytes / 1e6, figures(3), names{k}, ...
        figures(1), figures(2), figures(2) * 2^20 / info.bytes);
    end
  end
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end

function files = make_files(work, rows, prefix)
  tau = 1e-7 * 1.00002 .^ (0:rows - 1)';
  G = 0.1 ./ (1 + tau / 1e-4);
  trace = [(1:100)' * 0.1, 50 + mod(1:100, 7)'];
  csv = fullfile(work, [prefix 'rows.csv']);
  f = fopen(csv, 'w');
  fprintf(f, '# korvane measurement, correlation ch1xch1\n# Type AC/CC: Autocorrelation\n');
  fprintf(f, '# Lag time [s]\tExperimental correlation\n');
  fprintf(f, '%.10e\t%.10e\n', [tau, G]');
  fprintf(f, '#\n# BEGIN TRACE\n#\n# Time [s]\tIntensity trace [kHz]\n');
  fprintf(f, '%.10e\t%.10e\n', trace');
  fclose(f);
  alv = fullfile(work, [prefix 'rows.asc']);
  f = fopen(alv, 'w');
  fprintf(f, 'ALV-5000/E-WIN Data\nDate :\t"25.12.2026"\nTime :\t"06:00:00"\nSamplename : \t"bench"\n');
  fprintf(f, 'Duration [s] :\t10.000000\nMode :\t"SINGLE AUTO CH0"\nMeanCR0 [kHz] :\t50.0\nMeanCR1 [kHz] :\t0.0\n');
  fprintf(f, '\n"Correlation"\n');
  fprintf(f, '%16.10E\t%16.10E\n', [tau * 1000, G]');
  fprintf(f, '\n"Count Rate"\n');
  fprintf(f, '%16.10E\t%16.10E\n', trace');
  fclose(f);
  % Rows alternating with comment lines: 3 MB at a million rows.
  pairs = round(rows / 20);
  commented = fullfile(work, [prefix 'commented.csv']);
  f = fopen(commented, 'w');
  fprintf(f, '# Type AC/CC: Autocorrelation\n');
  fprintf(f, '%.10e\t%.10e\n# a comment line between rows\n', [tau(1:pairs), G(1:pairs)]');
  fclose(f);
  files = {csv, 'PyCorrFit CSV', rows; alv, 'ALV-5000 .asc', rows; commented, 'CSV rows between comment lines', pairs};
end

function files = make_blank_files(work, bytes, prefix)
  % A few rows among bytes of blank lines (a CSV, an ALV file), and an ALV
  % file of bytes of header lines before its rows.
  csv = fullfile(work, [prefix 'blank.csv']);
  f = fopen(csv, 'w');
  fprintf(f, '# Type AC/CC: Autocorrelation\n1e-6\t0.1\n2e-6\t0.09\n');
  fwrite(f, repmat(char(10), 1, bytes));
  fclose(f);
  alv = fullfile(work, [prefix 'blank.asc']);
  f = fopen(alv, 'w');
  fprintf(f, 'ALV-5000/E-WIN Data\nMode :\t"SINGLE AUTO CH0"\n');
  fwrite(f, repmat(char(10), 1, bytes));
  fprintf(f, '"Correlation"\n1e-3\t0.1\n2e-3\t0.09\n');
  fclose(f);
  header = fullfile(work, [prefix 'header.asc']);
  line = sprintf('Samplename : \t"bench"\n');
  f = fopen(header, 'w');
  fprintf(f, 'ALV-5000/E-WIN Data\nMode :\t"SINGLE AUTO CH0"\n');
  fwrite(f, repmat(line, 1, ceil(bytes / numel(line))));
  fprintf(f, '"Correlation"\n1e-3\t0.1\n2e-3\t0.09\n');
  fclose(f);
  files = {csv, 'CSV of blank lines', 2; alv, 'ALV .asc of blank lines', 2; header, 'ALV .asc of header lines', 2};
end
