# Waits for the Windows and GUI test scripts that hold on a busy or an
# emulated machine; sourced, not run.
#
# Every limit in those scripts is written as it would be on a quiet native
# machine and multiplied here by VORTAFEN_TIME_FACTOR, a whole number from 1:
# how many times slower than that this machine may be. Set by hand, it wins.
# tools/windows-vm/boot sets it under software emulation. Unset, it is chosen
# here from what the machine shows as the test starts (machine_time_factor)
# and exported, so that every program the test starts waits by the same
# number. ctest multiplies the tests' own time limits too (tests/time_factor).
# Nothing waits a fixed time for something to have happened: a script waits
# for the thing itself, and the limit only says when to give up. No test
# compares a time or a rate with a number: a busy machine makes any such
# figure fail, and a quiet one lets a slow program pass (make bench-live
# measures them, against a baseline of the same run).

# The most the factor is chosen: a machine busier than that is not one the
# tests are meant to pass on.
time_factor_bound=8

# machine_time_factor: prints the factor for this machine as it is now, and
# why. The one-minute load average over the cores the process may run on:
# 1 below one runnable task per core, one more for each further task per
# core, at most the bound. The same rule is in time_factor.h,
# tests/web/support/time-factor.mjs and tests/time_factor/scale-timeouts.cmake.
machine_time_factor() {
  local load cores
  read -r load _ </proc/loadavg
  cores=$(nproc)
  echo "$(time_factor_for "$load" "$cores") load average $load over $cores cores"
}
# time_factor_for LOAD CORES: the rule itself.
time_factor_for() {
  awk -v l="$1" -v c="$2" -v b="$time_factor_bound" 'BEGIN { f = 1 + int(l / c); print (f > b ? b : f) }'
}

if [ -z "${VORTAFEN_TIME_FACTOR:-}" ]; then
  read -r VORTAFEN_TIME_FACTOR VORTAFEN_TIME_FACTOR_WHY < <(machine_time_factor)
  export VORTAFEN_TIME_FACTOR VORTAFEN_TIME_FACTOR_WHY
fi
time_factor=$VORTAFEN_TIME_FACTOR
case $time_factor in
  0* | *[!0-9]*)
    echo "VORTAFEN_TIME_FACTOR must be a whole number from 1, not \"$time_factor\"" >&2
    exit 2 ;;
esac
# Why this factor, for the first line of a GUI test: chosen from the load
# (here or by the test that started this one), or set by hand.
time_factor_why=${VORTAFEN_TIME_FACTOR_WHY:-set by hand}
time_factor_line() { echo "-- time factor $time_factor: $time_factor_why"; }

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
