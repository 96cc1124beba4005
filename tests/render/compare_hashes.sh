#!/usr/bin/env bash
# The native build and vortafen.dll under Wine render the same frame sequence
# to the same bits; the DLL loaded a second time starts afresh and repeats it;
# and the plug-in's Sine and Cosine give the same bits in both builds.
set -euo pipefail
native="$1" windows="$2" frames="$3"
source "$(dirname "$0")/../support/time-factor.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$native" "$frames" > "$work/native"
# Wine's own services may hold inherited pipes: write to a file, read nothing.
( cd "$(dirname "$windows")" && scaled_timeout 300 wine "$(basename "$windows")" "$frames" --reload \
    < /dev/null > "$work/windows" 2> "$work/windows.err" )
tr -d '\r' < "$work/windows" > "$work/windows.lf"
cat "$work/native" "$work/native" > "$work/expected"
lines=$(wc -l < "$work/native")
[ "$lines" -eq "$frames" ] || { echo "native run printed $lines of $frames frames"; exit 1; }
if ! cmp -s "$work/expected" "$work/windows.lf"; then
  echo "vortafen.dll differs from the native build (native, native | wine --reload):"
  diff "$work/expected" "$work/windows.lf" | head -20
  cat "$work/windows.err"
  exit 1
fi

"$native" --sines > "$work/native.sines"
( cd "$(dirname "$windows")" && scaled_timeout 300 wine "$(basename "$windows")" --sines \
    < /dev/null > "$work/windows.sines" 2>> "$work/windows.err" )
if ! tr -d '\r' < "$work/windows.sines" | cmp -s "$work/native.sines" -; then
  echo "Sine and Cosine differ between the builds:"
  cat "$work/native.sines" "$work/windows.sines"
  exit 1
fi
echo "$frames frames identical, twice; $(wc -l < "$work/native.sines") sine ranges identical"
