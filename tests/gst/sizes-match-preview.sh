#!/usr/bin/env bash
# The element's frames at other sizes and in other formats are the preview's
# frames of that size, fit and filter, byte for byte:
#   BGRx  against vortafen-preview --size WxH's PNG frames;
#   I420  against its MP4 at --crf 0 (lossless: decoded, the very YUV 4:2:0
#         the preview handed the encoder);
#   NV12  against the same, its chroma planes interleaved by ffmpeg.
# Each row takes one of the ways a frame is drawn: blocks, bicubic, cover's
# cut, an odd place (the effect 1 row down: composed in RGB, then converted),
# and the one-pass conversion at 1080p. The sizes keep GStreamer's rows of
# I420 and NV12 unpadded (chroma rows a multiple of 4 bytes), so that ffmpeg
# reads the files as they are. Needs
# GST_PLUGIN_PATH to hold libgstvortafen.so.
#   sizes-match-preview.sh PREVIEW WORK
set -euo pipefail
preview=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

fail() { echo "$*" >&2; exit 1; }

# A tone that sweeps and pink noise with a pulse, 0.8 s: 20 frames at 25 fps.
ffmpeg -v error -f lavfi -i "sine=f=220:d=0.8" -f lavfi -i "anoisesrc=d=0.8:a=0.3:c=pink" \
  -filter_complex "[0]volume='0.2+0.6*gt(mod(t,0.4),0.2)':eval=frame[a];[a][1]amix=inputs=2" \
  -ac 2 -ar 44100 -c:a pcm_s16le audio.wav
frames=20

# name          format size       element properties     preview options
cases=(
  "blocks       BGRx   640x400    fit=contain            --size=640x400"
  "bicubic      BGRx   1280x720   fit=contain            --size=1280x720"
  "cover        BGRx   1080x1080  fit=cover              --size=square --fit=cover"
  "nearest      BGRx   480x300    filter=nearest         --size=480x300 --filter=nearest"
  "1080p        I420   1920x1080  fit=contain            --size=1080p"
  "blocks-yuv   I420   640x400    fit=contain            --size=640x400"
  "odd-place    I420   640x402    fit=contain            --size=640x402"
  "vertical     NV12   1080x1920  fit=cover              --size=vertical --fit=cover"
)
for entry in "${cases[@]}"; do
  read -r name format size property options <<<"$entry"
  width=${size%x*} height=${size#*x}
  # shellcheck disable=SC2086
  gst-launch-1.0 -q filesrc location=audio.wav ! decodebin ! audioconvert ! vortafen $property \
    ! "video/x-raw,format=$format,width=$width,height=$height,framerate=25/1" \
    ! filesink location="$name.element" || fail "$name: vortafen ! $format $size does not play"
  if [ "$format" = BGRx ]; then
    frame_bytes=$((width * height * 3))
    # shellcheck disable=SC2086
    "$preview" --quiet $options --out "$name-frames" audio.wav >/dev/null
    ffmpeg -v error -f rawvideo -pix_fmt bgr0 -s "$size" -i "$name.element" -f rawvideo -pix_fmt rgb24 "$name.got"
    ffmpeg -v error -i "$name-frames/frame-%05d.png" -f rawvideo -pix_fmt rgb24 "$name.want"
  else
    frame_bytes=$((width * height * 3 / 2))
    # shellcheck disable=SC2086
    "$preview" --quiet $options --crf 0 --out "$name.mp4" audio.wav >/dev/null
    ffmpeg -v error -i "$name.mp4" -fps_mode passthrough -f rawvideo -pix_fmt yuv420p "$name.want"
    if [ "$format" = NV12 ]; then
      ffmpeg -v error -f rawvideo -pix_fmt nv12 -s "$size" -i "$name.element" -f rawvideo -pix_fmt yuv420p "$name.got"
    else
      mv "$name.element" "$name.got"
    fi
  fi
  got=$(( $(stat -c %s "$name.got") / frame_bytes ))
  want=$(( $(stat -c %s "$name.want") / frame_bytes ))
  [ "$got" -eq "$frames" ] && [ "$want" -eq "$frames" ] ||
    fail "$name: expected $frames frames, the element gave $got and the preview $want"
  # Blank or frozen frames would match trivially.
  if cmp -s <(head -c "$frame_bytes" "$name.want") <(tail -c "$frame_bytes" "$name.want"); then
    fail "$name: the first and the last frame are the same; the effect does not draw"
  fi
  if ! cmp -s "$name.got" "$name.want"; then
    offset=$(cmp "$name.got" "$name.want" | awk '{ print $5 }' | tr -d ,)
    fail "$name: frame $(( (offset - 1) / frame_bytes )) of vortafen $property ! $format $size differs from the preview's $options"
  fi
  echo "$name: $format $size ($property) identical to the preview's $options, $frames frames"
  rm -rf "$name".* "$name-frames"
done
cd /
rm -rf "$work"
