#!/usr/bin/env bash
# Ctrl-C during korvane_measure, as a user presses it: Octave reads its
# commands from a file as at a prompt, korvane_measure runs on the wall
# clock, and this script sends Octave a SIGINT a few seconds into it. The
# commands after it check that the correlator was stopped and that the
# partial result holds the segments measured so far.
# Usage: check_layer_interrupt.sh OCTAVE_CLI DIST_FOLDER CHECKS_FOLDER
set -euo pipefail
source "$(dirname "$0")/../harness/interrupt_octave.sh"
octave="$1" dist="$2" checks="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
started="$work/started"
cat >"$work/commands.m" <<COMMANDS
addpath('$checks'); check_paths();
folder = layer_folder('$dist');
fclose(fopen('$started', 'w'));
r = korvane_measure(60, 'Segments', 20, 'Settings', 'seed=5', 'Progress', false);
failures = expect(0, ~exist('r', 'var'), 'the interrupted call returned nothing');
failures = expect(failures, exist('korvane_partial', 'var') == 1, 'the partial result is in korvane_partial');
p = korvane_partial;
complete = numel(p.segments) - 1;
failures = expect(failures, p.partial && complete >= 1 && complete < 20 && isequal(p.valid, [true(1, complete) false]), ...
  sprintf('it is partial: %d complete segments kept, the interrupted one in segments but not in G', complete));
pooled = pooled_g(p.segments, 1:complete, p.binTime, p.columns);
reached = ~isnan(pooled);
failures = expect(failures, isequal(isnan(p.G), ~reached) && max(abs(p.G(reached) - pooled(reached))) < 1e-12 && p.elapsed >= 3 * complete && ...
  p.elapsed == sum([p.segments.elapsed]) && numel(p.trace.time) == sum(arrayfun(@(s) numel(s.trace.time), p.segments)), ...
  sprintf('G from the complete segments, %.2f s and every trace window measured', p.elapsed));
[G, trace, histogram, lag, first] = korvane;
pause(0.3);
[G, trace, histogram, lag, second] = korvane;
failures = expect(failures, first == second && first == p.segments(end).elapsed, ...
  sprintf('the correlator is stopped: the measurement time stays at %.3f s', first));
fprintf('%d failed\n', failures);
exit(failures);
COMMANDS
interrupt_octave "$work/commands.m" "$started" 5 "$octave" -q -f
