#!/usr/bin/env bash
# A Windows test that fails wherever the Windows tests run (here or inside the
# emulated machine) must fail the run, and its output must reach this
# machine: on the console and in ctest's log in the build tree.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
cd "$tree" || exit 1
fail() { echo "failure-reaches-host: $*" >&2; exit 1; }

mode=$(tests/support/choose-windows-runner.sh) || exit 1
[ "$mode" = skip ] && exit 0

token="token-$$-$RANDOM"
log=build/win32/Testing/Temporary/LastTest.log
rm -f "$log"
out=$(VORTAFEN_DELIBERATE_FAILURE=$token tests/support/run-windows-tests.sh -L runner-check 2>&1)
status=$?
[ "$status" -ne 0 ] || { printf '%s\n' "$out" >&2; fail "a failing Windows test left the run's status at 0"; }
grep -q "deliberate failure $token" <<<"$out" ||
  { printf '%s\n' "$out" >&2; fail "the failing test's output did not reach the console"; }
grep -q "deliberate failure $token" "$log" 2>/dev/null ||
  fail "the failing test's output is not in $log"
echo "failure-reaches-host: a failing Windows test fails the run ($mode), with its output"
