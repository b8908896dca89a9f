function study_fccs_table(file, truth)
%STUDY_FCCS_TABLE  The table of a study_fccs file: for each way and
%   quantity, the truth, the mean over the seeds, the scatter over the mean
%   reported error, and the bias (mean - truth) in units of the mean
%   reported error of one run and of the error of the mean over the seeds
%   (reported error / sqrt(seeds)); then how often binding was
%   claimed and how often the upper bound of Nboth lay below the truth.
%   truth: [Ngreen Nred Nboth fractionGreenBound fractionRedBound].
names = {'Ngreen', 'Nred', 'Nboth', 'fractionGreenBound', 'fractionRedBound'};
fid = fopen(file);
rows = {};
while true
  line = fgetl(fid);
  if ~ischar(line), break; end
  rows{end + 1} = line; %#ok<AGROW>
end
fclose(fid);
for way = {'curve', 'kind'}
  v = [];
  for n = 1:numel(rows)
    parts = strsplit(rows{n}, ' ');
    if strcmp(parts{2}, way{1})
      v(end + 1, :) = str2double(parts([1 3:end])); %#ok<AGROW>
    end
  end
  if isempty(v), continue; end
  S = size(v, 1);
  fprintf('%s, %d seeds\n', way{1}, S);
  fprintf('  %-20s %8s %10s %14s %12s %16s\n', 'quantity', 'truth', 'mean', 'scatter/error', 'bias/error', ...
    'bias/(error/vS)');
  for k = 1:numel(names)
    x = v(:, 2 * k);
    e = v(:, 2 * k + 1);
    fprintf('  %-20s %8.3f %10.4f %14.2f %12.2f %16.2f\n', names{k}, truth(k), mean(x), std(x) / mean(e), ...
      (mean(x) - truth(k)) / mean(e), (mean(x) - truth(k)) / (mean(e) / sqrt(S)));
  end
  binding = v(:, 12);
  upper = v(:, 13);
  fprintf('  binding claimed %d of %d; upper bound of Nboth below the truth %d of %d; seconds per fit %.1f\n', ...
    sum(binding), S, sum(~binding & upper < truth(3)), sum(~binding), mean(v(:, 14)));
end
