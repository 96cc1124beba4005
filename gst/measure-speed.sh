#!/usr/bin/env bash
# Times a 3-minute track rendered to MP4 (640 x 400, 25 fps, H.264 and AAC
# with the same encoder settings) by the element in gst-launch-1.0 and by
# vortafen-preview, taking turns, and reports the best of each and their ratio.
#   gst/measure-speed.sh [BUILD] [ROUNDS]     BUILD: the native build, default build/native
set -euo pipefail
build=${1:-build/native}
rounds=${2:-3}
seconds=180
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GST_PLUGIN_PATH=$build/gst GST_REGISTRY=$work/registry.bin

# The preview's own benchmark track: a beat on a low tone with pink noise.
ffmpeg -v error -f lavfi -i "sine=f=55:d=$seconds" -f lavfi -i "anoisesrc=d=$seconds:a=0.2:c=pink" \
  -filter_complex "[0]volume='0.3+0.6*gt(mod(t,0.5),0.25)':eval=frame[a];[a][1]amix=inputs=2" \
  -ar 44100 -ac 2 "$work/track.wav"
gst-inspect-1.0 vortafen >/dev/null  # the registry, built once outside the timing

now() { date +%s.%N; }

# ffmpeg as the preview drives it: libx264 -preset ultrafast -crf 23, AAC with
# the fast coder at 192 kb/s; the same in GStreamer's elements. Both convert
# the 320 x 200 image to YUV 4:2:0 and enlarge it with nearest neighbours.
element() {
  gst-launch-1.0 -q filesrc location="$work/track.wav" ! decodebin ! audioconvert ! tee name=t \
    t. ! queue ! vortafen ! videoconvert ! video/x-raw,format=I420 \
       ! videoscale method=nearest-neighbour ! video/x-raw,width=640,height=400 \
       ! x264enc speed-preset=ultrafast pass=qual quantizer=23 ! mp4mux name=mux \
       ! filesink location="$work/element.mp4" \
    t. ! queue ! audioconvert ! avenc_aac aac-coder=fast bitrate=192000 ! mux.
}
preview() {
  "$build/preview/vortafen-preview" --quiet "$work/track.wav" --scale 2 --out "$work/preview.mp4" >/dev/null
}

best_element=1e9 best_preview=1e9
for round in $(seq "$rounds"); do
  for tool in element preview; do
    start=$(now)
    $tool
    end=$(now)
    took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')
    echo "round $round: $tool $took s"
    if [ "$tool" = element ]; then
      best_element=$(awk -v a="$best_element" -v b="$took" 'BEGIN { print (b < a ? b : a) }')
    else
      best_preview=$(awk -v a="$best_preview" -v b="$took" 'BEGIN { print (b < a ? b : a) }')
    fi
  done
done
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 \
  "$work/element.mp4")
awk -v e="$best_element" -v p="$best_preview" -v s="$seconds" -v c="$(nproc)" -v f="$frames" 'BEGIN {
  printf "%d s of audio, 25 fps, 640 x 400, MP4 (%d frames), best of the rounds on %d cores:\n", s, f, c
  printf "  element  %.1f s (%.3f of the track length)\n", e, e / s
  printf "  preview  %.1f s (%.3f of the track length)\n", p, p / s
  printf "  element / preview: %.2f\n", e / p
}'
