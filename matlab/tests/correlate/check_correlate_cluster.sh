#!/usr/bin/env bash
# korvane_correlate on a cluster of Octave's parallel package: two pserver
# processes on this machine, each in a network namespace of its own (the
# servers listen on fixed ports, so two on one machine need two), linked to
# the client's namespace by a bridge inside a namespace of this test's own.
# None of it is reachable from outside this machine: the outer namespace has
# no link to any network. The servers run with --no-auth (Debian's parallel
# package is built without TLS); the isolation is their protection.
# The servers run as nobody (octave-pserver refuses root) with the layer on
# their path from their .octaverc. Needs root for the namespaces (skipped
# otherwise, exit 77).
#   check_correlate_cluster.sh <octave-cli> <distribution folder> <checks folder> <write_photon_recording>
# With "lose-server <work folder>" (from the check): stops every process of
# server 2 at once and, in the background, kills them once the client's
# next request has reached it, so that it goes away holding a file.
set -euo pipefail

if [ "${1:-}" = lose-server ]; then
  work="$2"
  init="$(cat "$work/server2.init")"
  ns="$(readlink "/proc/$init/ns/pid")"
  for proc in /proc/[0-9]*; do
    if [ "$(readlink "$proc/ns/pid" 2>/dev/null)" = "$ns" ]; then
      kill -STOP "${proc#/proc/}" 2>/dev/null || true
    fi
  done
  (
    for _ in $(seq 1 600); do
      if ip netns exec kvs2 ss -tnH state established '( sport = :12502 or sport = :12501 )' | awk '$1 > 0 { found = 1 } END { exit !found }'; then
        break
      fi
      sleep 0.05
    done
    kill -KILL "$(cat "$work/server2.unshare")"
  ) >/dev/null 2>&1 &
  exit 0
fi

octave="$1" dist="$2" checks="$3" writer="$4"
if [ "$(id -u)" -ne 0 ] || ! command -v unshare >/dev/null || ! command -v ip >/dev/null ||
  [ ! -x /usr/libexec/octave-pserver ]; then
  echo "check_correlate_cluster: needs root, unshare, ip and octave-pserver (octave-parallel): skipped"
  exit 77
fi
if [ -z "${KORVANE_CLUSTER_INSIDE:-}" ]; then
  work="$(mktemp -d)"
  chmod 755 "$work"
  status=0
  KORVANE_CLUSTER_INSIDE="$work" unshare --mount --net --uts --fork --kill-child -- bash "$0" "$@" || status=$?
  # Every server died with the namespace; what they left in /tmp goes too.
  rm -rf "$work" /tmp/.octave-kvserver1.pid /tmp/.octave-kvserver2.pid /tmp/octave_error-kvserver*
  exit "$status"
fi
work="$KORVANE_CLUSTER_INSIDE"

# ---- the namespaces: the client on a bridge, a server on each side ----
mount --make-rprivate /
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns
printf '127.0.0.1 localhost\n10.231.0.1 kvclient\n10.231.0.11 kvserver1\n10.231.0.12 kvserver2\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
hostname kvclient
ip link set lo up
ip link add kvbridge type bridge
ip addr add 10.231.0.1/24 dev kvbridge
ip link set kvbridge up
trap 'for i in 1 2; do [ -f "$work/server$i.unshare" ] && kill -KILL "$(cat "$work/server$i.unshare")" 2>/dev/null || true; done' EXIT

# ---- the layer the servers and the client load, readable by nobody ----
mkdir -p "$work/layer" "$work/files"
cp "$dist"/korvane.mex "$dist"/*.m "$dist"/VERSION "$dist/virtual-correlator/Flex02-01DC.dll" "$work/layer/"
cp -r "$dist/+kv" "$work/layer/"
chmod -R a+rX "$work"
chown nobody "$work/files"

for i in 1 2; do
  ip netns add "kvs$i"
  ip link add "kvc$i" type veth peer name "kve$i"
  ip link set "kve$i" netns "kvs$i"
  ip link set "kvc$i" master kvbridge up
  ip netns exec "kvs$i" ip addr add "10.231.0.1$i/24" dev "kve$i"
  ip netns exec "kvs$i" ip link set "kve$i" up
  ip netns exec "kvs$i" ip link set lo up
  mkdir -p "$work/home$i" "$work/tmp$i"
  echo "addpath('$work/layer');" >"$work/home$i/.octaverc"
  chown nobody "$work/home$i" "$work/tmp$i"
  # A process namespace per server, so that it can be stopped and killed
  # whole; its first process holds it until then.
  ip netns exec "kvs$i" unshare --uts --pid --fork --kill-child -- sh -c "
    hostname kvserver$i
    setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME='$work/home$i' TMPDIR='$work/tmp$i' \
      /usr/libexec/octave-pserver --octave-binary=$(command -v "$octave") --no-auth
    exec sleep 100000" &
  echo $! >"$work/server$i.unshare"
done
for i in 1 2; do
  for _ in $(seq 1 100); do
    init="$(pgrep -P "$(cat "$work/server$i.unshare")" || true)"
    if [ -n "$init" ] && ip netns exec "kvs$i" ss -tlnH '( sport = :12502 )' | grep -q 12502; then
      break
    fi
    sleep 0.1
  done
  echo "$init" >"$work/server$i.init"
done

cd "$work"
result=0
"$octave" -q -f --no-gui --path "$checks/harness:$checks/correlate" --eval \
  "exit(check_correlate_cluster('$work', '$writer', '$checks/correlate/check_correlate_cluster.sh'))" || result=$?
echo "check_correlate_cluster: Octave exited with $result"
exit "$result"
