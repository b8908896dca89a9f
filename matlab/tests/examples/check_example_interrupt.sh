#!/usr/bin/env bash
# Ctrl-C during an example, as a user presses it: Octave reads its commands
# from a file as at a prompt, the example runs on the wall clock, and this
# script sends Octave a SIGINT a few seconds into it. The commands after it
# check that the correlator was stopped.
# Usage: check_example_interrupt.sh OCTAVE_CLI DIST_FOLDER CHECKS_FOLDER EXAMPLE
set -euo pipefail
source "$(dirname "$0")/../harness/interrupt_octave.sh"
octave="$1" dist="$2" checks="$3" example="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
started="$work/started"
cat >"$work/commands.m" <<COMMANDS
addpath('$checks'); check_paths();
folder = layer_folder('$dist');
addpath('$dist/examples');
setenv('KORVANE_START_TEXT', 'seed=5');
setenv('KORVANE_DURATION', '60');
fclose(fopen('$started', 'w'));
$example
[G, trace, histogram, lag, first] = korvane;
pause(0.3);
[G, trace, histogram, lag, second] = korvane;
failures = expect(0, first == second && first > 1, ...
  sprintf('$example stopped the correlator on Ctrl-C: the measurement time stays at %.3f s', first));
fprintf('%d failed\n', failures);
exit(failures);
COMMANDS
cd "$work"
interrupt_octave "$work/commands.m" "$started" 4 "$octave" -q -f
