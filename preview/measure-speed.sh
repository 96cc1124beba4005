#!/usr/bin/env bash
# Times renders of a 3-minute and a 30-minute track (FLAC, 44.1 kHz stereo)
# at 25 fps, scale 2, to MP4 with the native library, against the track's
# length, and reads the peak memory (VmHWM) of the tool, which encodes the
# MP4 in its own process.
#   preview/measure-speed.sh [path/to/vortafen-preview]
set -euo pipefail
tool=${1:-build/native/preview/vortafen-preview}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The peak of a process, in MB, read until it ends (VmHWM only grows).
watch_peak() {
  local pid=$1 peak=0 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$now" ] && [ "$now" -gt "$peak" ] && peak=$now
    sleep 0.05
  done
  echo $((peak / 1024))
}

for minutes in 3 30; do
  seconds=$((minutes * 60))
  # A beat on a low tone with pink noise: enough to keep the picture moving.
  ffmpeg -v error -f lavfi -i "sine=f=55:d=$seconds" -f lavfi -i "anoisesrc=d=$seconds:a=0.2:c=pink" \
    -filter_complex "[0]volume='0.3+0.6*gt(mod(t,0.5),0.25)':eval=frame[a];[a][1]amix=inputs=2" \
    -ar 44100 -ac 2 "$work/track.flac"
  start=$(date +%s.%N)
  "$tool" --quiet "$work/track.flac" --out "$work/track.mp4" >/dev/null &
  pid=$!
  tool_peak=$(watch_peak "$pid")
  wait "$pid"
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" -v s="$seconds" -v c="$(nproc)" -v tp="$tool_peak" 'BEGIN {
    t = b - a
    printf "%4d s of audio, 25 fps, scale 2, MP4: %.1f s on %d cores (%.3f of the track length); peak memory %s MB\n", s, t, c, t / s, tp
  }'
  rm -f "$work/track.flac" "$work/track.mp4"
done
