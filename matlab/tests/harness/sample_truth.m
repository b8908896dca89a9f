function truth = sample_truth(settings)
%SAMPLE_TRUTH  The virtual correlator's sample from its settings text: N,
%   tauD, T (darkFraction), tauT (darkTime), brightness and the background
%   [B1 B2] (its defaults where a setting is absent), Ncorrected = N, and
%   the counts per molecule they give: the time-averaged rate of one
%   molecule, (1 - T) * brightness.
truth = struct('N', 2, 'tauD', 100e-6, 'T', 0, 'tauT', 1e-6, 'brightness', 45000, 'background', [10000 10000]);
keys = {'N', 'tauD', 'darkFraction', 'darkTime', 'brightness'};
fields = {'N', 'tauD', 'T', 'tauT', 'brightness'};
for k = 1:numel(keys)
  value = regexp(settings, ['(?<!\w)' keys{k} '=(\S+)'], 'tokens', 'once');
  if ~isempty(value)
    truth.(fields{k}) = str2double(value{1});
  end
end
value = regexp(settings, 'background=(\S+)', 'tokens', 'once');
if ~isempty(value)
  truth.background = str2double(value{1}) * [1 1];
end
for d = 1:2
  value = regexp(settings, sprintf('background%d=(\\S+)', d), 'tokens', 'once');
  if ~isempty(value)
    truth.background(d) = str2double(value{1});
  end
end
truth.Ncorrected = truth.N;
truth.countsPerMolecule = (1 - truth.T) * truth.brightness;
