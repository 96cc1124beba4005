#!/usr/bin/env bash
# The MP4's pictures are the PNG frames' pictures: the first frame and frame
# 49 of an MP4, decoded back, are within H.264's loss (crf 23, chroma at half
# resolution) of the same frames written as PNG, at scales 1, 2 and 3. The
# first frame is mostly black, which hides a wrong range; two seconds in the
# picture is full: there the encoder's loss leaves 30-37 dB, limited-range
# bytes read as full range give 25 dB at scale 1, swapped chroma planes 20 dB.
# A blurred enlargement hides under the codec's loss; picture_test checks the
# enlargement pixel by pixel.
#   mp4-matches-png.sh PREVIEW WORK_DIR
set -euo pipefail
tool=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
minimum=28  # dB of PSNR over R, G and B together
for scale in 1 2 3; do
  "$tool" -q --scale "$scale" --seconds 2 --out "$work/video-$scale.mp4" >/dev/null
  "$tool" -q --scale "$scale" --seconds 2 --out "$work/frames-$scale" >/dev/null
  for frame in 0 49; do
    psnr=$(ffmpeg -hide_banner -nostdin -loglevel info -i "$work/video-$scale.mp4" \
             -i "$work/frames-$scale/frame-$(printf %05d "$frame").png" \
             -filter_complex "[0:v]select=eq(n\\,$frame),format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" \
             -f null - 2>&1 | sed -n 's/.*PSNR r:.* average:\([0-9.inf]*\).*/\1/p')
    [ -n "$psnr" ] || { echo "scale $scale, frame $frame: ffmpeg gave no PSNR" >&2; exit 1; }
    echo "scale $scale: the MP4's frame $frame is ${psnr} dB from the PNG frame"
    if [ "$psnr" != inf ] && awk -v p="$psnr" -v m="$minimum" 'BEGIN { exit !(p < m) }'; then
      echo "scale $scale, frame $frame: below $minimum dB" >&2
      exit 1
    fi
  done
done
