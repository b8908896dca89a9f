#!/usr/bin/env bash
# Ctrl-C while korvane_live measures, as a user presses it: Octave with its
# qt toolkit on a virtual display reads its commands from a file as at a
# prompt, app.start() runs on the wall clock, and this script sends Octave a
# SIGINT a few seconds into it. The commands after it check that the
# correlator was stopped and that app.result() holds what was measured.
# Usage: check_live_interrupt.sh OCTAVE DIST_FOLDER CHECKS_FOLDER
set -euo pipefail
source "$(dirname "$0")/../harness/interrupt_octave.sh"
if [ -z "${KORVANE_ON_VIRTUAL_DISPLAY:-}" ]; then
  KORVANE_ON_VIRTUAL_DISPLAY=1 exec xvfb-run -a -n 80 -s "-screen 0 1280x900x24" bash "$0" "$@"
fi
octave="$1" dist="$2" checks="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
started="$work/started"
cat >"$work/commands.m" <<COMMANDS
addpath('$checks'); check_paths();
folder = layer_folder('$dist');
app = korvane_live('Settings', 'seed=5', 'OnRefresh', @(app, r) fclose(fopen('$started', 'w')));
app.start(); returned = true;
failures = expect(0, ~exist('returned', 'var'), 'app.start() was interrupted');
r = app.result();
failures = expect(failures, isstruct(r) && r.partial && r.elapsed > 1, ...
  sprintf('app.result() keeps the %.2f s measured, marked partial', r.elapsed));
[G, trace, histogram, lag, first] = korvane;
pause(0.3);
[G, trace, histogram, lag, second] = korvane;
failures = expect(failures, first == second && abs(first - r.elapsed) < 1e-9, ...
  sprintf('the correlator is stopped: the measurement time stays at %.3f s', first));
failures = expect(failures, ishandle(app.figure) && strcmp(get(findobj(app.figure, 'tag', 'start'), 'enable'), 'on') && ...
  ~isempty(strfind(get(findobj(app.figure, 'tag', 'status'), 'string'), 'interrupted')), ...
  'the window stays, ready for another start, and says it was interrupted');
fprintf('%d failed\n', failures);
exit(failures);
COMMANDS
interrupt_octave "$work/commands.m" "$started" 3 "$octave" --no-gui -q -f
