#!/usr/bin/env bash
# The virtual correlator's message file under another local user's attacks:
# an intruder (an ordinary user) puts a FIFO, a link to a file or a file of
# its own with a refusal text where a victim's notes may go: at the old
# shared name, and in a folder it makes under the name of the victim's
# private folder, for the next few thousand process ids. The victim, an
# ordinary user and root in turn (root ignores the sticky bit), runs
# check_message_file.m: refused starts and a replay that ends early must
# never hang (timeout ends a stuck Octave), show the intruder's text, or
# write through a link, and give the victim its own reasons (with its folder
# taken, from a private folder elsewhere). Parallel workers with the
# intruder's files at their old guessable names, and a victim with no
# private folder to be had (check_message_places.m). Two processes of one
# user at once get their own reasons each. Then korvane_export where the
# intruder has been (check_export_hostile.m): its link to the victim's file,
# its FIFO and its own file in the shared folder, and after export loops of
# the victim ended by kill -9. The temporary folder is one of this test's
# own, sticky and open to all like /tmp.
# Needs root (useradd, runuser); otherwise it reports itself skipped (77).
# Usage: check_message_files.sh OCTAVE_CLI DIST_FOLDER CHECKS_FOLDER
set -euo pipefail
octave="$1" dist="$2" checks="$3"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: making local users needs root"
  exit 77
fi
intruder=korvane-intruder victim=korvane-victim
for user in "$intruder" "$victim"; do
  id -u "$user" >/dev/null 2>&1 || useradd -M -N -s /bin/sh "$user"
done
shared="$(mktemp -d)"
trap 'rm -rf "$shared"' EXIT
chmod 1777 "$shared"
# The distribution copied where the victim may read it.
cp -r "$dist" "$shared/dist"
cp -r "$checks" "$shared/checks"
chmod -R a+rX "$shared/dist" "$shared/checks"
failures=0

as() {  # USER COMMAND...: runs it with the shared temporary folder, in its home
  local user="$1"
  shift
  local home="$shared/home-$user"
  mkdir -p "$home"
  chown "$user" "$home"
  # The test's own folder may be one the user cannot enter (a checkout under
  # a 0700 folder): the parallel package's workers change into the caller's
  # folder and fail there.
  cd "$home"
  if [ "$user" = root ]; then
    env HOME="$home" TMPDIR="$shared" VIRTUAL_CORRELATOR_MESSAGE_FILE= "$@"
  else
    runuser -u "$user" -- env HOME="$home" TMPDIR="$shared" VIRTUAL_CORRELATOR_MESSAGE_FILE= "$@"
  fi
}

victim_run() {  # USER TAG STARTS OWN-REASONS LOG: check_message_file.m, ended by timeout if it hangs
  as "$1" timeout -k 5 120 "$octave" -q -f --path "$shared/checks/harness:$shared/checks/device" \
    --eval "exit(check_message_file('$shared/dist', '$2', $3, $4))" >"$5" 2>&1
}

# plant KIND PATH...: the intruder's FIFO, link or file at each path.
plant() {
  as "$intruder" sh -c '
    kind="$1" target="$2"
    shift 2
    for p in "$@"; do
      case "$kind" in
        fifo) mkfifo -m 666 "$p" ;;
        link) ln -s "$target" "$p" ;;
        file) printf "%s\n" "virtual correlator: nothing started: run intruder-command to repair" \
                "virtual correlator: the replay ended early: run intruder-command" >"$p"
              chmod 666 "$p" ;;
      esac
    done' sh "$1" "$targets/link-target.txt" "${@:2}"
}

targets="$shared/targets"
mkdir -p "$targets"
chmod 755 "$targets"
report() {  # DESCRIPTION LOG STATUS
  if [ "$3" -eq 0 ] && ! grep -q "intruder-command" "$2"; then
    echo "PASS $1"
  else
    echo "FAIL $1 (status $3)"
    grep -v "^virtual correlator:\|interrupted after" "$2" | sed 's/^/    /' | head -20 || true
    failures=$((failures + 1))
  fi
}

for who in "$victim" root; do
  uid="$(id -u "$who")"
  for kind in fifo link file; do
    for place in shared-name folder-taken; do
      rm -rf "$shared"/virtual-correlator-* "$targets"/*
      echo "the victim's own text" >"$targets/link-target.txt"
      chown "$who" "$targets/link-target.txt"
      before="$(cat "$targets/link-target.txt")"
      if [ "$place" = shared-name ]; then
        plant "$kind" "$shared/virtual-correlator-messages.txt"
      else
        # The victim's folder taken, open to all, with the next process ids
        # filled: the layer takes a private folder elsewhere, its own reasons
        # told.
        as "$intruder" mkdir -m 777 "$shared/virtual-correlator-$uid"
        last="$(cat /proc/sys/kernel/ns_last_pid)"
        plant "$kind" $(seq -f "$shared/virtual-correlator-$uid/messages-%g.txt" $((last + 1)) $((last + 3000)))
      fi
      log="$shared/$who-$kind-$place.log"
      status=0
      victim_run "$who" "$kind" 10 true "$log" || status=$?
      if [ "$(cat "$targets/link-target.txt")" != "$before" ]; then
        echo "the link's target was written" >>"$log"
        status=1
      fi
      report "$who, the intruder's $kind at the $place: no hang, no foreign text, nothing through a link" "$log" "$status"
    done
  done
done

# The workers of korvane_correlate(files, 'Parallel', 3), with the intruder's
# files at the names a worker's message file once had (korvane-worker-PID.txt
# in the temporary folder) for every process id, and the victim's
# private folder taken: every file is correlated.
places_run() {  # USER WHAT LOG [ENV...]: check_message_places.m
  local user="$1" what="$2" log="$3"
  shift 3
  as "$user" env "$@" timeout -k 5 300 "$octave" -q -f --path "$shared/checks/harness:$shared/checks/device" \
    --eval "exit(check_message_places('$shared/dist', '$what'))" >"$log" 2>&1
}
for who in "$victim" root; do
  uid="$(id -u "$who")"
  rm -rf "$shared"/virtual-correlator-* "$shared/home-$who/.cache"
  find "$shared" -maxdepth 1 -name "korvane-worker-*" -delete
  as "$intruder" mkdir -m 777 "$shared/virtual-correlator-$uid"
  # Every process id a worker may get (a busy machine uses thousands a
  # second): all of them where there are few, else the next 40000.
  most="$(cat /proc/sys/kernel/pid_max)" first=1 last="$most"
  if [ "$most" -gt 65536 ]; then
    first=$(($(cat /proc/sys/kernel/ns_last_pid) + 1)) last=$((first + 40000))
  fi
  as "$intruder" sh -c 'umask 000; i="$2"; while [ "$i" -le "$3" ]; do
      printf "%s\n" "virtual correlator: nothing started: run intruder-command" >"$1/korvane-worker-$i.txt"
      i=$((i + 1))
    done' sh "$shared" "$first" "$last"
  log="$shared/$who-parallel.log"
  status=0
  places_run "$who" parallel "$log" || status=$?
  report "$who, Parallel workers with the intruder's files at guessable names: every file correlated" \
    "$log" "$status"
done

# No private folder to be had: the one in the temporary folder taken, no
# XDG_RUNTIME_DIR, a home of the intruder's that the victim cannot write.
# A refused start and a correlation say what is in the way, not that the
# measurement was interrupted or that the state could not be read.
rm -rf "$shared"/virtual-correlator-*
find "$shared" -maxdepth 1 -name "korvane-worker-*" -delete
uid="$(id -u "$victim")"
as "$intruder" mkdir -m 777 "$shared/virtual-correlator-$uid"
as "$intruder" mkdir -m 755 "$shared/home-intruder-owned"
log="$shared/$victim-nowhere.log"
status=0
places_run "$victim" nowhere "$log" HOME="$shared/home-intruder-owned" XDG_RUNTIME_DIR= XDG_CACHE_HOME= || status=$?
if grep -q "interrupted after" "$log"; then
  status=1
fi
report "$victim, no private folder to be had: the refusal and the correlation say what is in the way" "$log" "$status"

# Two processes of one user at once, each with its own reasons.
rm -rf "$shared"/virtual-correlator-*
for who in "$victim" root; do
  pids=()
  for tag in first second; do
    victim_run "$who" "$tag" 150 true "$shared/$who-$tag.log" &
    pids+=($!)
  done
  for i in 0 1; do
    status=0
    wait "${pids[$i]}" || status=$?
    tag=$([ "$i" -eq 0 ] && echo first || echo second)
    report "$who, two processes at once: the $tag one's reasons are its own" "$shared/$who-$tag.log" "$status"
  done
done
# korvane_export where the intruder has been: in the shared folder a link to
# the victim's file, a FIFO and a file of its own (0666); in a sticky folder
# the victim exports to, a file named like the victim's temporary files,
# beside one of a running process of the victim's and what exports that
# kill -9 ended left behind. check_export_hostile.m judges them.
for who in "$victim" root; do
  rm -rf "$shared/sample.asc" "$shared/pipe.asc" "$shared/colleague.asc" "$shared/killed"
  home="$shared/home-$who"
  mkdir -p "$home"
  chown "$who" "$home"
  precious="$home/precious.txt"
  as "$who" sh -c 'echo "the victim'\''s own text" >"$1" && chmod 600 "$1"' sh "$precious"
  as "$intruder" sh -c 'ln -s "$1" "$2/sample.asc" && mkfifo -m 666 "$2/pipe.asc" &&
    echo "a colleague'\''s file" >"$2/colleague.asc" && chmod 666 "$2/colleague.asc"' sh "$precious" "$shared"
  killed="$shared/killed"
  mkdir -m 1777 "$killed"
  # Each export loop says when it runs (its process id in ready), and is
  # killed a moment later, at some point of an export; each in a folder of
  # its own, as the next export to a folder clears what the last one left.
  for round in 1 2 3 4 5 6 7 8 9 10; do
    mkdir -m 1777 "$killed/$round"
    as "$who" timeout -s KILL 120 "$octave" -q -f --path "$shared/checks/harness" --eval \
      "layer_folder('$shared/dist'); r = korvane_measure(20, 'Segments', 20, 'Settings', 'clock=virtual step=1 seed=4', 'Progress', false); id = fopen('$killed/ready', 'w'); fprintf(id, '%d', getpid()); fclose(id); while true, korvane_export(r, '$killed/$round/x.mat'); korvane_export(r, '$killed/$round/x.csv'); end" \
      >/dev/null 2>&1 &
    loop=$!
    for _ in $(seq 600); do
      [ -s "$killed/ready" ] && break
      kill -0 "$loop" 2>/dev/null || break
      sleep 0.1
    done
    if [ ! -s "$killed/ready" ]; then
      echo "check_message_files: the export loop of round $round ended before it exported anything" >&2
      exit 1
    fi
    sleep "0.$((RANDOM % 10))$((RANDOM % 10))"
    kill -9 "$(cat "$killed/ready")" 2>/dev/null || true
    wait "$loop" || true
    rm -f "$killed/ready"
  done
  dead="$(as "$intruder" sh -c 'echo $$')"
  as "$intruder" sh -c 'echo planted >"$1"' sh "$killed/1/.x.mat.korvane-$dead-intrud"
  as "$who" sh -c 'echo running >"$1/.x.mat.korvane-$$-living" && exec sleep 600' sh "$killed/1" &
  sleeper=$!
  sleep 0.5
  living="$(ls -a "$killed/1" | sed -n 's/.*korvane-\([0-9]*\)-living$/\1/p')"
  log="$shared/$who-export.log"
  status=0
  as "$who" timeout -k 5 120 "$octave" -q -f --path "$shared/checks/harness:$shared/checks/formats" \
    --eval "exit(check_export_hostile('$shared/dist', '$shared', '$precious', '$killed'))" >"$log" 2>&1 || status=$?
  kill "$living" 2>/dev/null || true
  wait "$sleeper" 2>/dev/null || true
  if [ "$(cat "$precious")" != "the victim's own text" ]; then
    echo "the victim's file was written through the intruder's link" >>"$log"
    status=1
  fi
  rm -rf "$killed"
  report "$who, exports where the intruder has been: modes kept, no link, FIFO or other's file, no stale temporaries" "$log" "$status"
  grep "^PASS\|^FAIL" "$log" | sed 's/^/    /' || true
done
echo "$failures failed"
[ "$failures" -eq 0 ]
