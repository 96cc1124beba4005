#!/usr/bin/env bash
# gst-launch-1.0 end to end, with the pipelines the README gives: an M4A and
# an Opus file (made here from a generated WAV) rendered to an MP4 with the
# sound, checked with ffprobe; and the element as playbin's visualization.
# Needs GST_PLUGIN_PATH to hold libgstvortafen.so.
#   encodes-mp4.sh PREVIEW WORK   (PREVIEW unused: the scripts share a command line)
set -euo pipefail
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

ffmpeg -v error -f lavfi -i "sine=f=220:d=3" -f lavfi -i "anoisesrc=d=3:a=0.3:c=pink" \
  -filter_complex "[0][1]amix=inputs=2" -ac 2 -ar 44100 song.wav
ffmpeg -v error -i song.wav -c:a aac -b:a 128k song.m4a
ffmpeg -v error -i song.wav -c:a libopus -b:a 64k song.opus

fail() { echo "$*" >&2; exit 1; }

# 3 s at 25 frames per second, drawn by the element in I420 at 640 x 400.
for song in song.m4a song.opus; do
  gst-launch-1.0 -q -e filesrc location="$song" ! decodebin ! audioconvert ! tee name=t \
    t. ! queue ! vortafen input=spectre ! video/x-raw,format=I420,width=640,height=400 \
       ! x264enc speed-preset=ultrafast ! mp4mux name=mux ! filesink location="$song.mp4" \
    t. ! queue ! audioconvert ! avenc_aac ! mux.
  streams=$(ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,height,nb_read_frames \
    -of csv=p=0 "$song.mp4" | sort)
  video=$(grep video <<<"$streams" || true)
  audio=$(grep audio <<<"$streams" || true)
  [ "$video" = "h264,video,640,400,75" ] || fail "$song.mp4: video stream '$video', expected h264 640x400, 75 frames"
  # 4:2:0, which every player decodes: not the High 4:4:4 that Y444 would give.
  picture=$(ffprobe -v error -select_streams v:0 -show_entries stream=profile,pix_fmt -of default=nw=1 "$song.mp4" | sort | tr '\n' ' ')
  [[ "$picture" == "pix_fmt=yuv420p profile="* && "$picture" != *4:4:4* ]] ||
    fail "$song.mp4: $picture, expected 4:2:0 (yuv420p) in a profile short of High 4:4:4"
  [[ "$audio" == aac,audio,* ]] || fail "$song.mp4: no AAC sound ('$audio')"
  sound_frames=${audio##*,}
  # 3 s of AAC at 44.1 or 48 kHz: about 130 or 141 blocks of 1024 samples.
  [ "$sound_frames" -ge 128 ] && [ "$sound_frames" -le 143 ] || fail "$song.mp4: $sound_frames AAC frames"
  echo "$song.mp4: H.264 640x400 ($picture), 75 frames, and $sound_frames AAC frames"
done

# A player's visualization: playbin picks the element by name for audio
# without video; its frames are written raw instead of shown.
gst-launch-1.0 -q playbin uri="file://$PWD/song.opus" flags=audio+vis vis-plugin=vortafen \
  audio-sink=fakesink video-sink="filesink location=$PWD/vis.raw"
bytes=$(stat -c %s vis.raw)
[ "$bytes" -eq $((75 * 320 * 200 * 4)) ] || fail "playbin: $bytes bytes of visualization, expected 75 frames"
echo "playbin vis-plugin=vortafen: 75 frames"
cd /
rm -rf "$work"
