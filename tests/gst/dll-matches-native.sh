#!/usr/bin/env bash
# The DLL under Wine through the element gives the native library's frames:
# two seconds of audio through each input, rendered by the native build's
# element once with libvortafen.so and once with vortafen.dll through the
# Windows host program, compared byte for byte.
#   dll-matches-native.sh NATIVE_GST_DIR DLL WINE_HOST WORK
set -euo pipefail
gst_dir=$1 dll=$2 wine_host=$3 work=$4
source "$(dirname "$0")/../support/time-factor.sh"

if [ ! -f "$gst_dir/libgstvortafen.so" ]; then
  echo "needs the native build's element at $gst_dir/libgstvortafen.so: run \`make native\` first," \
       "or point VORTAFEN_NATIVE_BUILD_DIR at a native build" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work"
export GST_PLUGIN_PATH=$gst_dir GST_REGISTRY=$work/registry.bin

ffmpeg -v error -f lavfi -i "sine=f=220:d=2" -f lavfi -i "anoisesrc=d=2:a=0.3:c=pink" \
  -filter_complex "[0]volume='0.2+0.6*gt(mod(t,0.4),0.2)':eval=frame[a];[a][1]amix=inputs=2" \
  -ac 2 -ar 44100 "$work/audio.wav"

render() {  # input, output, element properties...
  local input=$1 out=$2
  shift 2
  scaled_timeout 300 gst-launch-1.0 -q filesrc location="$work/audio.wav" ! decodebin ! audioconvert \
    ! vortafen input="$input" "$@" ! filesink location="$out" </dev/null
}

frame=$((320 * 200 * 4))
for input in sample spectre; do
  render "$input" "$work/native-$input.bgrx"
  render "$input" "$work/dll-$input.bgrx" plugin="$dll" wine-host="$wine_host"
  for kind in native dll; do
    frames=$(( $(stat -c %s "$work/$kind-$input.bgrx") / frame ))
    if [ "$frames" -ne 50 ]; then
      echo "$input: expected 50 frames from the $kind plug-in, got $frames" >&2
      exit 1
    fi
  done
  if cmp -s <(head -c $frame "$work/native-$input.bgrx") <(tail -c $frame "$work/native-$input.bgrx"); then
    echo "$input: the first and the last frame are the same; the plug-in does not draw" >&2
    exit 1
  fi
  if ! cmp -s "$work/native-$input.bgrx" "$work/dll-$input.bgrx"; then
    offset=$(cmp "$work/native-$input.bgrx" "$work/dll-$input.bgrx" | awk '{ print $5 }' | tr -d ,)
    echo "$input: frame $(( (offset - 1) / frame )) differs between libvortafen.so and vortafen.dll" >&2
    exit 1
  fi
  echo "$input: 50 frames identical"
done
rm -rf "$work"
