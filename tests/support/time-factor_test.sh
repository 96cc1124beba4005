#!/usr/bin/env bash
# VORTAFEN_TIME_FACTOR, the one number by which every wait of the Windows and
# GUI tests and every ctest time limit is multiplied on a slow machine:
#   - ctest, run on this build with a factor of 3, gives every test that
#     tests/time_factor lists three times its configured TIMEOUT, and the
#     list holds every test that has one (a test folder added after
#     tests/time_factor, or a limit set where it is not gathered, fails here);
#     Unset, ctest gives each at least twice its limit and at most eight
#     times (the last word on a hung test, over a factor each test chooses);
#   - a factor that is not a whole number from 1 stops ctest and the scripts
#     with a line naming it;
#   - unset, the scripts choose it from the load average over the cores, and
#     export it with the reason, so that what a test starts waits by the same
#     number; set by hand, it wins;
#   - the scripts' helpers scale and wait as they say.
#
#   time-factor_test.sh BUILD_DIR
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# NAME SECONDS for each test with a TIMEOUT, as ctest sees it with FACTOR
# ("" for unset).
limits() {
  local factor=$1 out=$2
  if [ -z "$factor" ]; then
    env -u VORTAFEN_TIME_FACTOR ctest --test-dir "$build" --show-only=json-v1 >"$work/json" || return 1
  else
    VORTAFEN_TIME_FACTOR=$factor ctest --test-dir "$build" --show-only=json-v1 >"$work/json" || return 1
  fi
  cmake -DJSON="$work/json" -DOUT="$out" -P "$here/test-timeouts.cmake"
}

limits 1 "$work/plain" || fail "ctest could not list the tests"
limits 3 "$work/scaled" || fail "ctest could not list the tests with a factor of 3"
limits "" "$work/chosen" || fail "ctest could not list the tests with no factor set"
listed=$(sed -n 's/^ *\[==\[\(.*\)\]==\] \([0-9]*\)$/\1 \2/p' "$build/tests/time_factor/timeouts.cmake")
[ -n "$listed" ] || fail "tests/time_factor lists no test"
checked=0
while read -r name seconds; do
  [ -n "$name" ] || continue
  configured=$(awk -v n="$name" '$1 == n { print $2 }' "$work/plain")
  got=$(awk -v n="$name" '$1 == n { print $2 }' "$work/scaled")
  [ "$configured" = "$seconds" ] || fail "$name: listed with $seconds s, configured with ${configured:-no} TIMEOUT"
  [ "$got" = "$((seconds * 3))" ] || fail "$name: $seconds s times 3 should be $((seconds * 3)) s, ctest has ${got:-none}"
  checked=$((checked + 1))
done <<<"$listed"
while read -r name seconds; do
  grep -q "^$name " <<<"$listed" || fail "$name has a TIMEOUT of $seconds s that the factor does not reach"
done <"$work/plain"
while read -r name seconds; do
  got=$(awk -v n="$name" '$1 == n { print $2 }' "$work/chosen")
  [ -n "$got" ] && ((got >= 2 * seconds && got <= 8 * seconds)) ||
    fail "$name: with no factor set its $seconds s became ${got:-none}, not 2 to 8 times as long"
done <"$work/plain"
echo "ctest: $checked limits multiplied by 3, and by 2 to 8 when no factor is set"

# A bad factor: ctest and the scripts refuse it.
for bad in 0 1.5 x -2 07; do
  VORTAFEN_TIME_FACTOR=$bad ctest --test-dir "$build" --show-only=json-v1 >/dev/null 2>"$work/err"
  grep -q "VORTAFEN_TIME_FACTOR must be a whole number from 1, not \"$bad\"" "$work/err" ||
    fail "ctest with VORTAFEN_TIME_FACTOR=$bad: no line refusing it"
  status=0
  VORTAFEN_TIME_FACTOR=$bad bash -c "source '$here/time-factor.sh'; echo ran on" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 2 ] && [ ! -s "$work/out" ] && grep -q "must be a whole number from 1, not \"$bad\"" "$work/err" ||
    fail "time-factor.sh with VORTAFEN_TIME_FACTOR=$bad: status $status, said $(cat "$work/err")"
done
echo "bad factors refused"

# The rule: load average | cores | factor.
rules=(
  "0.00|2|1" "1.99|2|1" "2.00|2|2" "6.00|2|4" "7.50|2|4" "3.00|4|1" "15.99|2|8" "40.00|2|8"
)
(
  source "$here/time-factor.sh"
  for row in "${rules[@]}"; do
    IFS='|' read -r load cores want <<<"$row"
    got=$(time_factor_for "$load" "$cores")
    [ "$got" = "$want" ] || echo "load $load over $cores cores: factor $got, not $want"
  done
) >"$work/rules" 2>&1
[ -s "$work/rules" ] && fail "$(cat "$work/rules")"
# Unset, a script takes the factor the machine gives now, says why, and
# passes both on; a factor set by hand wins.
chosen=$(env -u VORTAFEN_TIME_FACTOR -u VORTAFEN_TIME_FACTOR_WHY bash -c "
  source '$here/time-factor.sh'
  time_factor_line
  bash -c 'echo \"\$VORTAFEN_TIME_FACTOR|\$VORTAFEN_TIME_FACTOR_WHY\"'")
read -r load _ </proc/loadavg
want=$(bash -c "source '$here/time-factor.sh' >/dev/null; time_factor_for $load $(nproc)")
line=$(head -1 <<<"$chosen")
handed=$(tail -1 <<<"$chosen")
[[ $line =~ ^"-- time factor "([1-8])": load average "[0-9.]+" over "$(nproc)" cores"$ ]] ||
  fail "the chosen factor's line is \"$line\""
# The load may move between the two looks, by one step at most.
got=${BASH_REMATCH[1]:-0}
((got >= want - 1 && got <= want + 1)) || fail "chose $got where the load gives $want"
[ "${handed%%|*}" = "$got" ] && [[ ${handed#*|} == "load average "* ]] ||
  fail "a child of the test sees \"$handed\", not the factor $got and its reason"
by_hand=$(VORTAFEN_TIME_FACTOR=5 bash -c "source '$here/time-factor.sh'; time_factor_line")
[ "$by_hand" = "-- time factor 5: set by hand" ] || fail "a factor set by hand: \"$by_hand\""
echo "the factor chosen from the load, passed on, and set by hand"

# The helpers, with a factor of 3.
(
  export VORTAFEN_TIME_FACTOR=3
  source "$here/time-factor.sh"
  [ "$(scaled 20)" = 60 ] || { echo "scaled 20 gave $(scaled 20)"; exit 1; }
  # wait_until tries until the condition holds: the third try here.
  tries=0
  third_try() { tries=$((tries + 1)); [ "$tries" -ge 3 ]; }
  wait_until 5 third_try || { echo "wait_until gave up on a condition that came true"; exit 1; }
  [ "$tries" = 3 ] || { echo "wait_until tried $tries times, not 3"; exit 1; }
  # With no time left it still tries once, then gives up.
  tries=0
  never() { tries=$((tries + 1)); false; }
  if wait_until 0 never; then echo "wait_until took a condition that never held"; exit 1; fi
  [ "$tries" = 1 ] || { echo "wait_until with no time tried $tries times, not once"; exit 1; }
  # scaled_timeout passes the command's status on, and its limit is scaled.
  status=0
  scaled_timeout 1 bash -c 'exit 7' || status=$?
  [ "$status" = 7 ] || { echo "scaled_timeout gave status $status for a command's 7"; exit 1; }
) >"$work/helpers" 2>&1 || fail "helpers: $(cat "$work/helpers")"

[ "$failures" -eq 0 ] || exit 1
echo "time factor: ctest limits, bad values and the helpers as documented"
