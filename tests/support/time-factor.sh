# Waits for the Windows and GUI test scripts that hold on a busy or an
# emulated machine; sourced, not run.
#
# Every limit in those scripts is written as it would be on a quiet native
# machine and multiplied here by VORTAFEN_TIME_FACTOR, a whole number from 1
# (the default): how many times slower than that this machine may be.
# tools/windows-vm/boot sets it under software emulation, ctest multiplies the
# tests' own time limits by the same number (tests/time_factor), and anyone may
# set it by hand for a slow machine. Nothing waits a fixed time for something
# to have happened: a script waits for the thing itself, and the limit only
# says when to give up.

time_factor=${VORTAFEN_TIME_FACTOR:-1}
case $time_factor in
  '' | 0* | *[!0-9]*)
    echo "VORTAFEN_TIME_FACTOR must be a whole number from 1, not \"$time_factor\"" >&2
    exit 2 ;;
esac

# scaled SECONDS: the limit on this machine.
scaled() { echo $(($1 * time_factor)); }

# scaled_timeout SECONDS COMMAND...: timeout(1) with the limit scaled.
scaled_timeout() {
  local seconds=$1
  shift
  timeout "$(scaled "$seconds")" "$@"
}

# wait_until SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds, and fails once it has not within SECONDS (scaled), by the clock:
# a count of tries would stretch with every slow try on a busy machine. The
# last try comes after the limit, so a slow try never loses the last word.
wait_until() {
  local deadline=$((EPOCHSECONDS + $(scaled "$1")))
  shift
  while :; do
    "$@" && return 0
    ((EPOCHSECONDS < deadline)) || return 1
    sleep 0.1
  done
}
