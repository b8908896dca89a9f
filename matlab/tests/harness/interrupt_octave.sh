# Sourced by the Ctrl-C checks. interrupt_octave COMMANDS STARTED SECONDS
# OCTAVE [ARGS...] runs Octave on the commands file as at a prompt, waits
# for the commands to create the file STARTED, sends Octave a SIGINT
# SECONDS later, as a user's Ctrl-C, and returns Octave's exit status.
interrupt_octave() {
  local commands="$1" started="$2" seconds="$3"
  shift 3
  "$@" <"$commands" &
  local pid=$!
  for _ in $(seq 1 300); do
    [ -e "$started" ] && break
    sleep 0.1
  done
  sleep "$seconds"
  kill -INT "$pid"
  local status=0
  wait "$pid" || status=$?
  return "$status"
}
