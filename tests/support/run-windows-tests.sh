#!/usr/bin/env bash
# Runs the win32 ctest preset (any further arguments go to ctest) where this
# machine can: under Wine here, or inside the emulated x86-64 machine, and
# says in one line which. Fails when neither can run. `make test-win32` and
# so `make test` and CI come through here.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
cd "$tree" || exit 1

mode=$(tests/support/choose-windows-runner.sh) || exit 1
case $mode in
  direct)
    echo "Windows tests: under Wine on this machine"
    exec ctest --preset win32 "$@" ;;
  vm)
    if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then how="with KVM"; else how="software emulation, no KVM"; fi
    echo "Windows tests: under Wine inside an emulated x86-64 machine ($how), as this machine cannot run them directly"
    exec tools/windows-vm/run ctest --preset win32 "$@" ;;
  skip)
    echo "*** Windows tests: LEFT OUT at your request (VORTAFEN_WINDOWS_TESTS=skip); only the PE file checks run, and this run proves nothing about the deliverables ***" >&2
    exec ctest --preset win32 -L pe-file -FA wine ;;
esac
