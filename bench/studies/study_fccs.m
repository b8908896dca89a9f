function study_fccs(distFolder, sample, seeds, outFile)
%STUDY_FCCS  korvane_fccs over many seeds of one two-colour sample of the
%   virtual correlator, with one diffusion time per curve and per kind:
%   one line per seed and way in outFile (seed, way, then value and error
%   of Ngreen, Nred, Nboth, fractionGreenBound, fractionRedBound, then
%   binding and the upper bound of Nboth). sample is
%     'none'   Ngreen=1.5 Nred=1 Nboth=0, background 5000 on each detector
%     'kinds'  Ngreen=Nred=Nboth=1 with tauD 50, 100, 300 us (green-only,
%              red-only, both)
%   each 60 s in quad mode (120 segments). study_fccs_table reads the
%   files. Not a check: it runs offline.
%   Example: study_fccs(dist, 'none', 1:20, 'fccs_none.txt')
folder = layer_folder(distFolder);
warning('off', 'all');
switch sample
  case 'none'
    text = 'Ngreen=1.5 Nred=1 Nboth=0 background1=5000 background2=5000';
    background = [5000 5000];
  case 'kinds'
    text = 'Ngreen=1 Nred=1 Nboth=1 tauDgreen=50e-6 tauDred=100e-6 tauDboth=300e-6';
    background = [10000 10000];   % the virtual correlator's own
end
names = {'Ngreen', 'Nred', 'Nboth', 'fractionGreenBound', 'fractionRedBound'};
out = fopen(outFile, 'a');
for seed = seeds
  settings = sprintf('%s seed=%d clock=virtual step=0.5', text, 100000 + 100 * seed);
  r = korvane_measure(60, 'Mode', 'quad', 'Settings', settings, 'Progress', false);
  for way = {'curve', 'kind'}
    tic;
    c = korvane_fccs(r, 'Background', background, 'Diffusion', way{1});
    seconds = toc;
    fprintf(out, '%d %s', seed, way{1});
    for k = 1:numel(names)
      fprintf(out, ' %.6g %.6g', c.values.(names{k}), c.errors.(names{k}));
    end
    fprintf(out, ' %d %.6g %.1f\n', c.binding, c.upperBound.Nboth, seconds);
  end
end
fclose(out);
drop_layer_folder(folder);
