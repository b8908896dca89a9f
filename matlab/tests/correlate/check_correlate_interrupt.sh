#!/usr/bin/env bash
# Ctrl-C during korvane_correlate of a folder, as a user presses it: Octave
# reads its commands from a file as at a prompt, and this script sends it a
# SIGINT a few seconds into a folder of many files. The commands after it
# check that the entries of the files done are kept in korvane_partial, in
# the order of the files, each as a call of its file alone gives it, and
# that nothing is left running.
# Usage: check_correlate_interrupt.sh OCTAVE_CLI DIST_FOLDER CHECKS_FOLDER WRITER
set -euo pipefail
source "$(dirname "$0")/../harness/interrupt_octave.sh"
octave="$1" dist="$2" checks="$3" writer="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
started="$work/started"
files=40
mkdir "$work/folder"
"$writer" pt3 "$work/recording.pt3" 30 3 'N=1 tauD=50e-6 brightness=100000 background=5000' >/dev/null
for k in $(seq -w 1 $files); do
  ln -s "$work/recording.pt3" "$work/folder/run$k.pt3"
done
cat >"$work/commands.m" <<COMMANDS
addpath('$checks'); check_paths();
folder = virtual_module('$dist');
setenv('VIRTUAL_CORRELATOR_MESSAGE_FILE', '$work/messages.txt');
fclose(fopen('$started', 'w'));
r = korvane_correlate('$work/folder', 'Settings', 'threads=1');
failures = expect(0, ~exist('r', 'var'), 'the interrupted call returned nothing');
failures = expect(failures, exist('korvane_partial', 'var') == 1, 'the files done are in korvane_partial');
p = korvane_partial;
done = numel(p);
names = arrayfun(@(k) sprintf('$work/folder/run%02d.pt3', k), 1:done, 'UniformOutput', false);
failures = expect(failures, done >= 1 && done < $files && isequal({p.file}, names), ...
  sprintf('%d of $files files kept, the first ones, in order', done));
alone = korvane_correlate(names{1}, 'Settings', 'threads=1');
same = true;
for k = 1:done
  same = same && isempty(p(k).error.identifier) && isequaln(p(k).G, alone.G) && isequaln(p(k).Gsem, alone.Gsem);
end
failures = expect(failures, same, 'each kept entry is its file''s whole result');
failures = expect(failures, isempty(kv.measure.session('get')), 'no replay is left behind');
fprintf('%d failed\n', failures);
exit(failures);
COMMANDS
status=0
interrupt_octave "$work/commands.m" "$started" 3 "$octave" -q -f >"$work/output.txt" 2>&1 || status=$?
cat "$work/output.txt"
if ! grep -q "korvane_correlate: interrupted after [0-9]* of $files files; .*korvane_partial" "$work/output.txt"; then
  echo "FAIL the interrupt is not reported with the variable that holds the files done"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
