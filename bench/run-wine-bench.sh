#!/usr/bin/env bash
# Runs bench-wine.exe (the DLL's code against its model, 32-bit) under Wine:
# here where Wine runs, otherwise inside the emulated x86-64 machine. Under
# software emulation the times say little about a real CPU, and the ratio
# even less (emulated SSE2 and emulated scalar code slow down by different
# factors), so the program is told and prints no ratio.
set -uo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
cd "$tree" || exit 1
mode=$(tests/support/choose-windows-runner.sh) || exit 1

# Output through a file: Wine's services may keep a pipe open.
bench='cd build/win32/bin && WINEPREFIX="$PWD/../wineprefix" WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" timeout 1200 wine bench-wine.exe
  </dev/null >../bench-wine.txt 2>/dev/null; status=$?; cat ../bench-wine.txt; exit $status'
case $mode in
  direct) bash -c "$bench" ;;
  vm)
    if ! { [ -r /dev/kvm ] && [ -w /dev/kvm ]; }; then export VORTAFEN_BENCH_EMULATED=1; fi
    tools/windows-vm/run bash -c "$bench" ;;
  skip) echo "bench-wine: left out (VORTAFEN_WINDOWS_TESTS=skip)" >&2 ;;
esac
