#!/usr/bin/env bash
# Times a render of a 3-minute track at 25 fps, scale 2, to MP4 with the
# native library, and reports it against the track's length.
#   preview/measure-speed.sh [path/to/vortafen-preview]
set -euo pipefail
tool=${1:-build/native/preview/vortafen-preview}
seconds=180
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A beat on a low tone with pink noise: enough to keep the picture moving.
ffmpeg -v error -f lavfi -i "sine=f=55:d=$seconds" -f lavfi -i "anoisesrc=d=$seconds:a=0.2:c=pink" \
  -filter_complex "[0]volume='0.3+0.6*gt(mod(t,0.5),0.25)':eval=frame[a];[a][1]amix=inputs=2" \
  -ar 44100 -ac 2 "$work/track.wav"

start=$(date +%s.%N)
"$tool" --quiet "$work/track.wav" --out "$work/track.mp4" >/dev/null
end=$(date +%s.%N)
awk -v a="$start" -v b="$end" -v s="$seconds" -v c="$(nproc)" 'BEGIN {
  t = b - a
  printf "%d s of audio, 25 fps, scale 2, MP4: %.1f s on %d cores (%.3f of the track length)\n", s, t, c, t / s
}'
