#!/usr/bin/env bash
# The Octave package as a user installs it, in a package prefix and package
# lists of its own in a temporary folder (never the user's): pkg install
# builds the module and the virtual correlator, pkg load makes the layer and
# its package +kv resolve, one second is measured on the wall clock,
# pkg test passes, pkg uninstall leaves nothing behind. Then the package's
# Makefile alone, without HDF5: the virtual correlator that refuses
# Photon-HDF5 files.
#   check_octave_package.sh <octave-cli> <korvane-VERSION.tar.gz> <VERSION>
set -euo pipefail
octave="$1" archive="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
cd "$work"

# Warnings are errors in this build as in every other build of the module.
HOME="$work/home" KORVANE_CXXFLAGS="-Wall -Wextra -Werror" "$octave" -q -f --no-gui --eval "
status = 1;
try
  pkg('prefix', '$work/prefix', '$work/prefix');
  pkg('local_list', '$work/local_list');
  pkg('global_list', '$work/global_list');
  pkg('install', '-local', '$archive');
  installed = pkg('list');
  assert(numel(installed) == 1 && strcmp(installed{1}.name, 'korvane') && strcmp(installed{1}.version, '$version'), ...
    'the package lists are not just korvane $version');
  pkg('load', 'korvane');
  % Every part from the prefix: the module, the layer and a function of +kv.
  for name = {'korvane', 'korvane_measure', 'korvane_version', 'kv.device.facts', 'kv.correlate.one_file'}
    where = which(name{1});
    assert(strncmp(where, '$work/prefix/', numel('$work/prefix/')), '%s is not from the prefix: ''%s''', name{1}, where);
  end
  assert(~isempty(regexp(which('korvane'), 'korvane\.mex$', 'once')), 'korvane is not the module: %s', which('korvane'));
  assert(~isempty(strfind(evalc('help korvane'), 'COMMANDS')), 'help korvane does not show the module''s help');
  % One second on the wall clock, on the virtual correlator beside the module.
  r = korvane_measure(1, 'Segments', 1);
  assert(isequal(size(r.G), [1120 1]) && abs(r.elapsed - 1) < 0.1 && r.countRate(1) > 1e3, ...
    'one second measured: G %dx%d, %.3f s, %.0f counts/s', size(r.G), r.elapsed, r.countRate(1));
  assert(strcmp(korvane_version(), '$version'), 'korvane_version says %s', korvane_version());
  fprintf('measured %.3f s at %.0f counts/s\n', r.elapsed, r.countRate(1));
  clear korvane;
  report = evalc('pkg(''test'', ''korvane'')');
  disp(report);
  passed = regexp(report, 'PASS\s+(\d+)\s+FAIL\s+(\d+)', 'tokens', 'once');
  assert(~isempty(passed) && str2double(passed{1}) >= 2 && str2double(passed{2}) == 0, 'pkg test korvane failed');
  clear korvane;
  pkg('unload', 'korvane');
  pkg('uninstall', '-local', 'korvane');   % -local also as root, as it was installed
  assert(isempty(pkg('list')), 'korvane is still listed after pkg uninstall');
  assert(isempty(which('korvane')) && isempty(which('korvane_measure')), 'korvane is still on the path');
  assert(isempty(strfind(path(), '$work/prefix')), 'the prefix is still on the path');
  status = 0;
catch failure
  fprintf(2, 'check_octave_package: %s\n', failure.message);
end
exit(status);
"
# Nothing left in the prefix but the (empty) folder itself.
left="$(find "$work/prefix" -mindepth 1 2>/dev/null | head -5)"
if [ -n "$left" ]; then
  echo "check_octave_package: pkg uninstall left files behind:" >&2
  echo "$left" >&2
  exit 1
fi
for list in "$work/local_list" "$work/global_list"; do
  if [ -f "$list" ] && grep -q korvane "$list"; then
    echo "check_octave_package: $list still names korvane" >&2
    exit 1
  fi
done

# The Makefile without HDF5: a virtual correlator that needs no HDF5 library.
mkdir "$work/plain"
tar xzf "$archive" -C "$work/plain"
make -C "$work/plain/korvane-$version/src" -j4 HDF5=no KORVANE_CXXFLAGS="-Wall -Wextra -Werror" \
  Flex02-01DC.dll >"$work/plain.log" 2>&1 || { cat "$work/plain.log"; exit 1; }
if ldd "$work/plain/korvane-$version/src/Flex02-01DC.dll" | grep -q hdf5; then
  echo "check_octave_package: the virtual correlator built with HDF5=no links HDF5" >&2
  exit 1
fi
echo "check_octave_package: installed, loaded, measured, tested, uninstalled without a trace; built without HDF5"
