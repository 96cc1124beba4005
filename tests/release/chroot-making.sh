#!/usr/bin/env bash
# chroot-making.sh: how release/chroot.sh makes a system for its cache, from
# an empty cache of the test's own (root, and the network to the mirror that
# this machine's apt sources name):
#   - a mirror that cannot be reached fails the run, with the tool's last
#     lines and a line naming what failed; nothing is marked ready and no
#     half-made folder stays;
#   - the next run, with the right mirror and with descriptors 3 to 12 left
#     open by its caller (as a terminal multiplexer, an IDE, a CI runner or
#     flock leave them), makes the system, runs a command in it, which sees
#     none of those descriptors, and marks the system ready;
#   - a ready mark over a folder with no system in it (what earlier versions
#     left after a failure) is not taken for a system: the run makes it
#     again, here from the unreachable mirror, so it fails as the first did.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
source "$tree/tests/support/time-factor.sh"
[ "$(id -u)" -eq 0 ] || { echo "FAIL: needs root (release/chroot.sh makes its systems as root)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-chroot-making.XXXXXX")
trap 'rm -rf --one-file-system "$work"' EXIT
export VORTAFEN_CHROOT_CACHE=$work/cache
unset VORTAFEN_MIRROR VORTAFEN_SECURITY_MIRROR
# Nothing listens on the discard port here: every connection is refused.
unreachable=http://127.0.0.1:9/debian
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
said() { echo "    it said:"; tail -n 15 "$work/out" | sed 's/^/      /'; }

# run_chroot LIMIT COMMAND...: chroot.sh run bookworm base -- COMMAND, given up
# after LIMIT seconds (scaled); its stdout and stderr go to $work/out, its
# status to $status.
run_chroot() {
  local limit=$1
  shift
  status=0
  scaled_timeout "$limit" "$tree/release/chroot.sh" run bookworm base -- "$@" >"$work/out" 2>&1 || status=$?
  [ "$status" -ne 124 ] || echo "    (given up after $(scaled "$limit") s)" >>"$work/out"
}
marks() { compgen -G "$VORTAFEN_CHROOT_CACHE/bookworm-base-*.ready"; }
folders() { compgen -G "$VORTAFEN_CHROOT_CACHE/bookworm-base-*/"; }

# failed_making WHAT: the last run, from the unreachable mirror, failed as
# it must: with a status of its own, the tool's lines and chroot.sh's, and
# nothing left in the cache that a later run could take for a system.
failed_making() {
  local what=$1 ok=1
  if [ "$status" -eq 0 ] || [ "$status" -eq 124 ]; then
    fail "$what: exit status $status, not a failure of its own"; ok=0
  fi
  grep -q '^chroot: mmdebstrap bookworm (base) failed$' "$work/out" ||
    { fail "$what: no line says that mmdebstrap failed"; ok=0; }
  # The tool's own last lines come before it: apt names the address it
  # could not reach.
  grep -q '127\.0\.0\.1' "$work/out" || { fail "$what: none of mmdebstrap's lines is shown"; ok=0; }
  ! grep -q '^chroot: made ' "$work/out" || { fail "$what: says the system was made"; ok=0; }
  [ -z "$(marks)" ] || { fail "$what: marked ready: $(marks)"; ok=0; }
  [ -z "$(folders)" ] || { fail "$what: a half-made folder stays: $(folders)"; ok=0; }
  if [ "$ok" = 1 ]; then echo "ok: $what"; else said; fi
}

VORTAFEN_MIRROR=$unreachable VORTAFEN_SECURITY_MIRROR=$unreachable run_chroot 300 true
failed_making "an unreachable mirror fails the making"

# The caller's descriptors stay open in this subshell only, for the run.
(
  for fd in 3 4 5 6 7 8 9 10 11 12; do eval "exec $fd<>/dev/null"; done
  # shellcheck disable=SC2016
  run_chroot 1500 sh -c 'cat /etc/debian_version; printf "open: "; ls -m /proc/$$/fd'
  exit "$status"
)
status=$?
what="made again with the right mirror, the caller's descriptors 3 to 12 open"
if [ "$status" -ne 0 ]; then
  fail "$what: exit status $status"; said
elif ! grep -q '^12\.[0-9]' "$work/out"; then
  fail "$what: the command in it printed no Debian 12 version"; said
elif ! grep -qx 'open: 0, 1, 2' "$work/out"; then
  fail "$what: the command in it was left other descriptors than 0 to 2: $(grep '^open:' "$work/out")"
elif [ -z "$(marks)" ]; then
  fail "$what: the system is not marked ready"
else
  echo "ok: $what (Debian $(grep -m 1 '^12\.' "$work/out"))"
fi

mark=$(marks | head -n 1)
if [ -n "$mark" ]; then
  # What earlier versions left after a failed making: a mark over a folder
  # with no system in it.
  rm -rf --one-file-system "${mark%.ready}"
  mkdir "${mark%.ready}"
  VORTAFEN_MIRROR=$unreachable VORTAFEN_SECURITY_MIRROR=$unreachable run_chroot 300 true
  failed_making "a mark over a folder with no system is made again"
else
  fail "a mark over a folder with no system: no system was marked ready to start from"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo "release/chroot.sh: failed makings are never marked ready, and the caller's descriptors do not reach the tools"
