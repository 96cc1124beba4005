#!/usr/bin/env bash
# Where the Windows tests run, for every kind of machine: each row names what
# the machine has and the answer expected of choose-windows-runner.sh. The
# script runs with PATH holding only stand-ins for the programs it probes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# has: words among wine, ld32 (the kernel runs 32-bit programs), qemu,
#      debootstrap, mke2fs, root, sudo.
# want: direct, vm or skip on stdout; or "fails: TEXT" (exit 1, TEXT on stderr).
rows=(
  "auto   | wine ld32 qemu debootstrap mke2fs root | direct"
  "auto   | wine ld32                              | direct"
  "auto   | wine qemu debootstrap mke2fs root      | vm"
  "auto   | qemu debootstrap mke2fs sudo           | vm"
  "auto   | ld32 qemu debootstrap mke2fs root      | vm"
  "auto   | wine                                   | fails: qemu-system-x86_64 is missing"
  "auto   | wine qemu mke2fs root                  | fails: debootstrap is missing"
  "auto   | wine qemu debootstrap mke2fs           | fails: needs root"
  "auto   | wine                                   | fails: does not run 32-bit programs"
  "vm     | wine ld32 qemu debootstrap mke2fs root | vm"
  "vm     | wine ld32                              | fails: qemu-system-x86_64 is missing"
  "direct | wine qemu debootstrap mke2fs root      | fails: does not run 32-bit programs"
  "skip   |                                        | skip"
  "sometimes | wine ld32                           | fails: must be auto, direct, vm or skip"
)

stand_in() { printf '#!/bin/bash\n%s\n' "$2" >"$1"; chmod +x "$1"; }
failures=0
for row in "${rows[@]}"; do
  IFS='|' read -r mode has want <<<"$row"
  mode=$(echo $mode) has=" $(echo $has) " want=$(echo $want)
  bin=$work/bin
  rm -rf "$bin"; mkdir -p "$bin"
  for tool in wine qemu-system-x86_64 debootstrap mke2fs; do
    case $has in *" ${tool%%-*} "*) stand_in "$bin/$tool" 'exit 0' ;; esac
  done
  case $has in *" root "*) stand_in "$bin/id" 'echo 0' ;; *) stand_in "$bin/id" 'echo 1000' ;; esac
  case $has in *" sudo "*) stand_in "$bin/sudo" 'exit 0' ;; *) stand_in "$bin/sudo" 'exit 1' ;; esac
  # A kernel without 32-bit emulation refuses the loader: exec gives ENOEXEC.
  case $has in
    *" ld32 "*) stand_in "$work/ld32" 'exit 0' ;;
    *) printf '\x7fELF\x01' >"$work/ld32"; chmod +x "$work/ld32" ;;
  esac

  got=$(env -i PATH="$bin" VORTAFEN_LOADER32="$work/ld32" VORTAFEN_WINDOWS_TESTS="$mode" \
        /bin/bash "$here/choose-windows-runner.sh" 2>"$work/err")
  status=$?
  case $want in
    "fails: "*)
      if [ "$status" -ne 1 ] || [ -n "$got" ] || ! grep -qF -- "${want#fails: }" "$work/err"; then
        echo "FAIL [$row]: exit $status, stdout \"$got\", stderr \"$(cat "$work/err")\""
        failures=$((failures + 1))
      fi ;;
    *)
      if [ "$status" -ne 0 ] || [ "$got" != "$want" ]; then
        echo "FAIL [$row]: exit $status, stdout \"$got\", stderr \"$(cat "$work/err")\""
        failures=$((failures + 1))
      fi ;;
  esac
done
[ "$failures" -eq 0 ] && echo "every row chose as expected"
exit $((failures > 0))
