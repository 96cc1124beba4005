#!/usr/bin/env bash
# The DLL under Wine and the native library give the same frames: two seconds
# of the built-in soundtrack through each input, rendered by the native tool
# once with libvortafen.so and once with vortafen.dll through the Windows host
# program, compared as PNG files written by the same code.
set -euo pipefail
tool=$1 dll=$2 wine_host=$3 work=$4
source "$(dirname "$0")/../support/time-factor.sh"

if [ ! -x "$tool" ]; then
  echo "needs the native build's preview tool at $tool: run \`make native\` first," \
       "or point VORTAFEN_NATIVE_BUILD_DIR at a native build" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"

for input in sample spectre; do
  "$tool" --quiet --seconds 2 --scale 1 --input "$input" --out "$work/native-$input/" </dev/null >/dev/null
  scaled_timeout 300 "$tool" --quiet --seconds 2 --scale 1 --input "$input" \
    --plugin "$dll" --wine-host "$wine_host" --out "$work/dll-$input/" </dev/null >/dev/null
  native=$(ls "$work/native-$input" | wc -l)
  windows=$(ls "$work/dll-$input" | wc -l)
  if [ "$native" -ne 50 ] || [ "$windows" -ne 50 ]; then
    echo "$input: expected 50 frames from each, got $native native and $windows from the DLL" >&2
    exit 1
  fi
  # Blank or frozen frames would match trivially.
  if cmp -s "$work/native-$input/frame-00000.png" "$work/native-$input/frame-00049.png"; then
    echo "$input: the first and the last frame are the same; the plug-in does not draw" >&2
    exit 1
  fi
  for frame in "$work/native-$input"/*.png; do
    name=$(basename "$frame")
    if ! cmp -s "$frame" "$work/dll-$input/$name"; then
      echo "$input: $name differs between libvortafen.so and vortafen.dll" >&2
      exit 1
    fi
  done
  echo "$input: 50 frames identical"
done
rm -rf "$work"
