#!/usr/bin/env bash
# Exit 0 when this machine can run Debian's 32-bit Wine; otherwise says why on
# stderr and exits 1. Wine's loader and server are 32-bit Linux programs, so a
# kernel booted without 32-bit emulation (ia32_emulation=off, the default of
# some cloud kernels) cannot start them at all: every Wine test would fail for
# the machine's sake, not the code's.
set -u
if ! command -v wine >/dev/null 2>&1; then
  echo "wine is not installed (make deps)" >&2
  exit 1
fi
# The 32-bit dynamic loader comes with wine32's libraries; if the kernel will
# not run it, it will not run Wine either.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  echo "this machine's kernel does not run 32-bit programs (boot it with ia32_emulation=on)," \
       "so Wine cannot start" >&2
  exit 1
fi
exit 0
