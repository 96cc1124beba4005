#!/usr/bin/env bash
# Makes the test prefix once and starts a persistent wineserver for the run.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"
mkdir -p "$WINEPREFIX"
# A server left over from an interrupted run would refuse the persistent one.
wineserver -k >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/.vortafen-ready" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wineboot did not make $WINEPREFIX" >&2; exit 1; }
  touch "$WINEPREFIX/.vortafen-ready"
fi
# -p: stay alive with no clients, until wine.stop runs wineserver -k.
wineserver -p </dev/null >/dev/null 2>&1
# The first wine program of a server starts Wine's own services (services.exe,
# winedevice.exe), which live as long as the server and keep the standard
# handles they inherited. Start them here, detached from ctest's output pipes,
# or ctest would wait for those pipes until the server ends.
wine cmd.exe /c exit </dev/null >/dev/null 2>&1
