function live_screenshot(distFolder, file)
%LIVE_SCREENSHOT  A picture of korvane_live's window as a user sees it after
%   three runs of a dual-mode measurement with a fit, taken of the whole
%   screen with imagemagick's import. Run it on a virtual display of the
%   size wanted, e.g.
%     xvfb-run -a -s "-screen 0 2560x1440x24" octave --no-gui -q -f \
%       --eval "addpath('matlab/tests'); check_paths(); live_screenshot('build/release/dist/korvane-linux-octave', 'docs/images/korvane_live.png')"
folder = layer_folder(distFolder);
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', fullfile(folder, 'virtual-correlator-messages.txt'));
runs = tempname();
mkdir(runs);
app = korvane_live('Mode', 'dual', 'Duration', 4, 'Segments', 4, 'Runs', 3, 'Fit', '3D', ...
  'RunFile', fullfile(runs, 'sample.csv'), 'Settings', 'clock=virtual step=0.25 seed=7 N=3 tauD=80e-6');
app.start();
drawnow;
pause(1);
if system(['import -window root -trim +repage ''' file '''']) ~= 0
  error('check:import', 'imagemagick''s import took no picture (scripts/setup.sh installs it)');
end
close(app.figure);
clear korvane
rmpath(folder);
confirm_recursive_rmdir(false, 'local');
rmdir(folder, 's');
rmdir(runs, 's');
