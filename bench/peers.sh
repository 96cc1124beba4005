#!/usr/bin/env bash
# CPU time per frame of our two video makers against the peers people
# already use, in one run on the same generated 60 s stereo track:
#   - the GStreamer element, in BGRx and in I420, against GStreamer's own
#     visualizers drawing in their own format (BGRx) at the same size: at
#     320x200 and 25 and 60 fps (50 s of frames), and at 1280x720 and
#     1920x1080 at 25 fps (20 s), on the same pipeline, frames counted at the
#     sink (num-buffers) and the audio-only pipeline's CPU time over the same
#     seconds subtracted;
#   - vortafen-preview (MP4, scale 1) against ffmpeg's showwaves and
#     showspectrum, at 1080p (--size 1080p) against showwaves drawing
#     1920x1080, and over a picture at 1080p and 4k (--background) against
#     showwaves drawing at that size screened over the same picture, with the
#     preview's own encoder settings (x264 ultrafast, CRF 23, the index
#     first), on 20 s of it.
# CPU time is user + system of the whole process tree (the children a
# process waits for count), min and median of RUNS runs; the
# ratio is ours over the peer's, of the medians and of the minimums. A peer that is not installed is
# printed as absent.
#   bench/peers.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build/native}" && pwd)
runs=${2:-3}
export GST_PLUGIN_PATH="$build/gst${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
preview="$build/preview/vortafen-preview"
for tool in gst-launch-1.0 gst-inspect-1.0 ffmpeg; do
  command -v "$tool" >/dev/null || { echo "bench-peers: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
done
[ -x "$preview" ] || { echo "bench-peers: $preview is missing: build the native preset first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A low tone beating under pink noise: the picture keeps moving.
ffmpeg -v error -f lavfi -i "sine=f=55:d=60" -f lavfi -i "anoisesrc=d=60:a=0.2:c=pink" \
  -filter_complex "[0]volume='0.3+0.6*gt(mod(t,0.5),0.25)':eval=frame[a];[a][1]amix=inputs=2" \
  -ar 44100 -ac 2 "$work/track.wav"
ffmpeg -v error -i "$work/track.wav" -t 20 "$work/track20.wav"
ffmpeg -v error -i "$work/track.wav" -t 50 "$work/track50.wav"

# CPU seconds (user + system) of one run of the command and every process
# it waited for: bash's `times` in a subshell (milliseconds; GNU time prints
# only hundredths).
cpu() {
  (
    "$@" >/dev/null 2>"$work/err" || {
      echo "bench-peers: failed: $*" >&2
      tail -5 "$work/err" >&2
      exit 1
    }
    times >"$work/times"  # in a pipe it would run in a child with no children
    awk 'NR == 2 {
      split($1, u, /[ms]/); split($2, s, /[ms]/)
      printf "%.4f\n", u[1] * 60 + u[2] + s[1] * 60 + s[2]
    }' "$work/times"
  )
}

# "min median" of the numbers on stdin.
min_median() { sort -g | awk '{ v[NR] = $1 } END { printf "%.4f %.4f\n", v[1], (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A visualizer's pipeline stops at the sink's count of frames (fewer than
# the track holds, so every peer reaches the count); the audio-only pipeline
# decodes the same seconds.
source=(gst-launch-1.0 -q filesrc location="$work/track.wav" ! decodebin ! audioconvert !)
audio_only() { gst-launch-1.0 -q filesrc location="$work/track$1.wav" ! decodebin ! audioconvert ! fakesink sync=false; }

# Ours over theirs, two "min median" pairs: "medians (mins)".
ratio() { awk -v a="${1#* }" -v b="${2#* }" -v am="${1% *}" -v bm="${2% *}" 'BEGIN { printf "%.2f (%.2f)", a / b, am / bm }'; }

# name size fps "min median" of ms per frame, then our BGRx and I420 "min
# median" for the ratios, or nothing for our own rows.
row() {
  local name=$1 size=$2 fps=$3 stats=$4 bgrx=${5:-} i420=${6:-} ratios="| | |"
  [ -n "$bgrx" ] && ratios="| $(ratio "$bgrx" "$stats") | $(ratio "$i420" "$stats") |"
  printf "| %s | %s | %s | %.3f | %.3f %s\n" "$name" "$size" "$fps" "${stats% *}" "${stats#* }" "$ratios"
}

echo "bench-peers: $(date -u +%Y-%m-%d), $(nproc) cores, $(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)"
echo "gst-launch-1.0 $(gst-launch-1.0 --version | awk 'NR == 1 { print $NF }'), $(ffmpeg -version | awk 'NR == 1 { print $1, $3 }'), $runs runs each"
echo
echo "| element (CPU ms per frame, audio-only pipeline subtracted) | size | fps | min | median | vortafen BGRx / peer, medians (mins) | vortafen I420 / peer |"
echo "|---|---|---|---|---|---|---|"
gst-inspect-1.0 vortafen >/dev/null 2>&1 || { echo "bench-peers: the vortafen element is not in $build/gst" >&2; exit 1; }
absent=()
peers=()
for element in goom goom2k1 synaescope wavescope spectrascope spacescope; do
  if gst-inspect-1.0 "$element" >/dev/null 2>&1; then peers+=("$element"); else absent+=("$element"); fi
done

# One size and rate: round by round, every pipeline once a round, so that a
# change in the machine's load during the run falls on all of them alike.
# Ours in BGRx and I420, each peer in the format it draws in.
#   element_table WIDTH HEIGHT FPS SECONDS
element_table() {
  local width=$1 height=$2 fps=$3 seconds_of=$4
  local frames=$((seconds_of * fps)) size="${1}x$2" round name
  local -A seconds=()
  local pipelines=("vortafen BGRx" "vortafen I420")
  for name in "${peers[@]}"; do pipelines+=("$name"); done
  for round in $(seq "$runs"); do
    seconds[audio]+="$(cpu audio_only "$seconds_of") "
    for name in "${pipelines[@]}"; do
      local element=${name% *} format=""
      [ "$element" = vortafen ] && format="format=${name#* },"
      seconds[$name]+="$(cpu "${source[@]}" "$element" ! "video/x-raw,${format}width=$width,height=$height,framerate=$fps/1" ! \
                             fakesink num-buffers="$frames" sync=false) "
    done
  done
  local audio_median
  audio_median=$(printf "%s\n" ${seconds[audio]} | min_median | cut -d' ' -f2)
  local -A stats=()
  for name in "${pipelines[@]}"; do
    stats[$name]=$(printf "%s\n" ${seconds[$name]} |
                   awk -v a="$audio_median" -v n="$frames" '{ printf "%.6f\n", ($1 - a) * 1000 / n }' | min_median)
  done
  row "vortafen BGRx" "$size" "$fps" "${stats[vortafen BGRx]}"
  row "vortafen I420" "$size" "$fps" "${stats[vortafen I420]}"
  for name in "${peers[@]}"; do row "$name" "$size" "$fps" "${stats[$name]}" "${stats[vortafen BGRx]}" "${stats[vortafen I420]}"; done
  for name in "${absent[@]}"; do printf "| %s | %s | %s | absent | absent | | |\n" "$name" "$size" "$fps"; done
}

element_table 320 200 25 50
element_table 320 200 60 50
element_table 1280 720 25 20
element_table 1920 1080 25 20

prow() {
  local name=$1 stats=$2 mine=${3:-} ratios=""
  [ -n "$mine" ] && ratios=$(ratio "$mine" "$stats")
  printf "| %s | %.3f | %.3f | %s |\n" "$name" "${stats% *}" "${stats#* }" "$ratios"
}
declare -A seconds
frames=500
per_frame() { awk -v n=$frames '{ printf "%.6f\n", $1 * 1000 / n }'; }
# The preview's own encoder settings, the index first as it writes it.
encoder=(-c:v libx264 -preset ultrafast -crf 23 -pix_fmt yuv420p -c:a aac -aac_coder fast -b:a 192k
         -movflags +faststart -f mp4)

# 20 s to MP4 at one size: the preview with its options against ffmpeg's
# visualizers drawing at that size themselves.
#   mp4_table SIZE PREVIEW_OPTION... -- FILTER...
mp4_table() {
  local size=$1
  shift
  local options=()
  while [ "$1" != -- ]; do options+=("$1"); shift; done
  shift
  local filters=() missing=() filter name
  for filter in "$@"; do
    if ffmpeg -hide_banner -filters 2>/dev/null | grep -q " ${filter%%=*} "; then filters+=("$filter"); else missing+=("${filter%%=*}"); fi
  done
  echo
  echo "| 20 s to MP4, $size, 25 fps (CPU ms per frame, whole process tree) | min | median | vortafen-preview / peer, medians (mins) |"
  echo "|---|---|---|---|"
  local ours=("$preview" -q "${options[@]}" "$work/track20.wav" --out "$work/ours.mp4")
  unset 'seconds[preview]'
  for filter in "${filters[@]}"; do unset "seconds[$filter]"; done
  for round in $(seq "$runs"); do
    seconds[preview]+="$(cpu "${ours[@]}") "
    for filter in "${filters[@]}"; do
      # ffmpeg's visualizer with the preview's encoder settings.
      peer=(ffmpeg -hide_banner -nostdin -loglevel error -y -i "$work/track20.wav"
            -filter_complex "[0:a]$filter[v]" -map "[v]" -map 0:a "${encoder[@]}" "file:$work/peer.mp4")
      seconds[$filter]+="$(cpu "${peer[@]}") "
    done
  done
  local mine
  mine=$(printf "%s\n" ${seconds[preview]} | per_frame | min_median)
  prow "vortafen-preview ${options[*]}" "$mine"
  for filter in "${filters[@]}"; do
    prow "ffmpeg ${filter%%=*}" "$(printf "%s\n" ${seconds[$filter]} | per_frame | min_median)" "$mine"
  done
  for name in "${missing[@]}"; do printf "| ffmpeg %s | absent | absent | |\n" "$name"; done
}

# 20 s to MP4 over a picture of the frame's size (a dimmed test pattern):
# the preview with --background against ffmpeg drawing showwaves at that
# size and screening it over the same picture in planar RGB (its blend
# filter), with the same encoder settings. Two ways to give ffmpeg the
# picture: as its users write it, `-loop 1 -i picture.png`, which decodes
# the picture again for every frame; and decoded once and repeated by the
# loop filter, as the preview decodes it once.
#   picture_table SIZE PREVIEW_SIZE
picture_table() {
  local size=$1 named=$2 round
  local picture="$work/picture-$size.png"
  ffmpeg -v error -f lavfi -i "testsrc2=s=$size:d=1" -frames:v 1 -vf "lutrgb=r=val/2:g=val/2:b=val/2" "$picture"
  echo
  echo "| 20 s to MP4 over a picture, $size, 25 fps (CPU ms per frame, whole process tree) | min | median | vortafen-preview / peer, medians (mins) |"
  echo "|---|---|---|---|"
  local ours=("$preview" -q --size "$named" --background "$picture" "$work/track20.wav" --out "$work/ours.mp4")
  local screen="[0:a]showwaves=s=$size:rate=25,format=gbrp[w];[p][w]blend=all_mode=screen:shortest=1[v]"
  local looped=(ffmpeg -hide_banner -nostdin -loglevel error -y -i "$work/track20.wav" -loop 1 -framerate 25 -i "$picture"
                -filter_complex "[1:v]format=gbrp[p];$screen" -map "[v]" -map 0:a "${encoder[@]}" "file:$work/peer.mp4")
  local once=(ffmpeg -hide_banner -nostdin -loglevel error -y -i "$work/track20.wav" -framerate 25 -i "$picture"
              -filter_complex "[1:v]format=gbrp,loop=loop=-1:size=1:start=0[p];$screen"
              -map "[v]" -map 0:a "${encoder[@]}" "file:$work/peer.mp4")
  local mine="" theirs="" theirsOnce=""
  for round in $(seq "$runs"); do
    mine+="$(cpu "${ours[@]}") "
    theirs+="$(cpu "${looped[@]}") "
    theirsOnce+="$(cpu "${once[@]}") "
  done
  mine=$(printf "%s\n" $mine | per_frame | min_median)
  prow "vortafen-preview --size $named --background" "$mine"
  prow "ffmpeg showwaves screened over it, -loop 1" "$(printf "%s\n" $theirs | per_frame | min_median)" "$mine"
  prow "ffmpeg showwaves screened over it, decoded once" "$(printf "%s\n" $theirsOnce | per_frame | min_median)" "$mine"
}

mp4_table 320x200 --scale 1 -- "showwaves=s=320x200:rate=25" "showspectrum=s=320x200:fps=25"
# 1080p with the default filter (smooth: 1080 / 200 is no whole number).
mp4_table 1920x1080 --size 1080p -- "showwaves=s=1920x1080:rate=25"
picture_table 1920x1080 1080p
picture_table 3840x2160 4k
