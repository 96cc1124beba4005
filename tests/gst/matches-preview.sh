#!/usr/bin/env bash
# The element's frames are the preview's, byte for byte: the same WAV through
#   filesrc ! decodebin ! audioconvert ! vortafen ! filesink  (raw BGRx)
# and through vortafen-preview --scale 1 into PNG frames, for both inputs, a
# 16-bit stereo and a float mono file, two frame rates and two gains; and
# two elements on a tee in one process, each branch against the preview.
# Each gst-launch-1.0 is a fresh process, so its instance is the first on its
# thread, as the preview's is. Needs GST_PLUGIN_PATH to hold libgstvortafen.so.
#   matches-preview.sh PREVIEW WORK
set -euo pipefail
preview=$1 work=$2
rm -rf "$work"
mkdir -p "$work"

# name  input    gain fps  WAV: channels rate codec
cases=(
  "stereo-s16 sample  1 25 2 44100 pcm_s16le"
  "mono-f32   spectre 3 30 1 22050 pcm_f32le"
)
for entry in "${cases[@]}"; do
  read -r name input gain fps channels rate codec <<<"$entry"
  dir=$work/$name
  mkdir -p "$dir"
  # A tone that sweeps and pink noise with a pulse: both signals move.
  ffmpeg -v error -f lavfi -i "sine=f=220:d=2.1" -f lavfi -i "anoisesrc=d=2.1:a=0.3:c=pink" \
    -filter_complex "[0]volume='0.2+0.6*gt(mod(t,0.4),0.2)':eval=frame[a];[a][1]amix=inputs=2" \
    -ac "$channels" -ar "$rate" -c:a "$codec" "$dir/audio.wav"

  "$preview" --quiet --scale 1 --fps "$fps" --gain "$gain" --input "$input" --out "$dir/preview" \
    "$dir/audio.wav" >/dev/null
  gst-launch-1.0 -q filesrc location="$dir/audio.wav" ! decodebin ! audioconvert \
    ! vortafen input="$input" gain="$gain" ! "video/x-raw,framerate=$fps/1" \
    ! filesink location="$dir/element.bgrx"

  # Both as RGB bytes: the element's BGRx read as such, the PNGs decoded.
  ffmpeg -v error -f rawvideo -pix_fmt bgr0 -s 320x200 -i "$dir/element.bgrx" -f rawvideo -pix_fmt rgb24 \
    "$dir/element.rgb"
  ffmpeg -v error -i "$dir/preview/frame-%05d.png" -f rawvideo -pix_fmt rgb24 "$dir/preview.rgb"

  # 2.1 s of audio: ceil(2.1 * fps) frames.
  want=$(( (21 * fps + 9) / 10 ))
  got=$(( $(stat -c %s "$dir/element.rgb") / 192000 ))
  made=$(ls "$dir/preview" | wc -l)
  if [ "$got" -ne "$want" ] || [ "$made" -ne "$want" ]; then
    echo "$name: expected $want frames, the element gave $got and the preview $made" >&2
    exit 1
  fi
  # Blank or frozen frames would match trivially.
  if cmp -s <(head -c 192000 "$dir/preview.rgb") <(tail -c 192000 "$dir/preview.rgb"); then
    echo "$name: the first and the last frame are the same; the effect does not draw" >&2
    exit 1
  fi
  if ! cmp "$dir/element.rgb" "$dir/preview.rgb"; then
    offset=$(cmp "$dir/element.rgb" "$dir/preview.rgb" | awk '{ print $5 }' | tr -d ,)
    echo "$name: frame $(( (offset - 1) / 192000 )) differs between the element and the preview" >&2
    exit 1
  fi
  echo "$name ($input, gain $gain, $fps fps): $want frames identical"
done

# Two elements in one process, on two branches of a tee, each with its own
# input and gain: each branch is the preview's for its settings. A shared
# module would interleave two streams' RenderFrame calls and draw neither.
dir=$work/tee
mkdir -p "$dir"
ffmpeg -v error -f lavfi -i "sine=f=330:d=2.1" -f lavfi -i "anoisesrc=d=2.1:a=0.3:c=pink" \
  -filter_complex "[0]volume='0.2+0.6*gt(mod(t,0.3),0.15)':eval=frame[a];[a][1]amix=inputs=2" \
  -ac 2 -ar 44100 -c:a pcm_s16le "$dir/audio.wav"
gst-launch-1.0 -q filesrc location="$dir/audio.wav" ! decodebin ! audioconvert ! tee name=t \
  t. ! queue ! vortafen input=sample gain=2 ! "video/x-raw,framerate=25/1" ! filesink location="$dir/a.bgrx" \
  t. ! queue ! vortafen input=spectre ! "video/x-raw,framerate=25/1" ! filesink location="$dir/b.bgrx"
for branch in "a sample 2" "b spectre 1"; do
  read -r name input gain <<<"$branch"
  "$preview" --quiet --scale 1 --fps 25 --gain "$gain" --input "$input" --out "$dir/preview-$name" \
    "$dir/audio.wav" >/dev/null
  ffmpeg -v error -f rawvideo -pix_fmt bgr0 -s 320x200 -i "$dir/$name.bgrx" -f rawvideo -pix_fmt rgb24 \
    "$dir/$name.rgb"
  ffmpeg -v error -i "$dir/preview-$name/frame-%05d.png" -f rawvideo -pix_fmt rgb24 "$dir/preview-$name.rgb"
  got=$(( $(stat -c %s "$dir/$name.rgb") / 192000 ))
  if [ "$got" -ne 53 ] || ! cmp -s "$dir/$name.rgb" "$dir/preview-$name.rgb"; then
    echo "tee, branch $name ($input, gain $gain): $got frames, not the preview's 53 frames byte for byte" >&2
    exit 1
  fi
done
echo "tee: two elements in one process, 53 frames each identical to the preview's"
rm -rf "$work"
