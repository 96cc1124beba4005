#!/usr/bin/env bash
# The aarch64 build renders the frame sequence of frame_hashes, the plug-in's
# Sine and Cosine, and the signals and frames of signal_hashes' streams to
# the same bits as the native x86 build.
#   matches-native.sh NATIVE_BUILD FRAME_HASHES SIGNAL_HASHES EMULATOR...
set -euo pipefail
native=$1 frames=$2 signals=$3
shift 3
emulator=("$@")
for program in "$native/tests/render/frame_hashes" "$native/tests/host/signal_hashes"; do
  [ -x "$program" ] || { echo "$program is missing: build the native preset first (make native)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

compare() {  # name, then the native command; the same command's aarch64 output is in $work/arm
  local name=$1
  shift
  "$@" > "$work/x86"
  if ! cmp -s "$work/x86" "$work/arm"; then
    echo "$name: the aarch64 build differs from the x86 build in $(diff "$work/x86" "$work/arm" | grep -c '^<') of $(wc -l < "$work/x86") lines:" >&2
    diff "$work/x86" "$work/arm" | head -10 >&2
    exit 1
  fi
  echo "$name: $(wc -l < "$work/x86") lines identical"
}

"${emulator[@]}" "$frames" 1500 > "$work/arm"
compare "frames" "$native/tests/render/frame_hashes" 1500
"${emulator[@]}" "$frames" --sines > "$work/arm"
compare "sines" "$native/tests/render/frame_hashes" --sines
"${emulator[@]}" "$signals" > "$work/arm"
compare "signals and frames of three streams" "$native/tests/host/signal_hashes"
