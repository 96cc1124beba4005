#!/usr/bin/env bash
# vortafen-live on a desktop of its own, as a user runs it:
#   listening  a tone played into the null output with paplay; the program,
#              given no file, listens to that output's monitor. After two
#              seconds the window shows the effect: not black, and not what
#              the same run shows on silence. Through the test plug-in
#              "Signal scope" the spectrum it was fed peaks at the tone's bin.
#              Space holds the picture, and a second Space lets it go on.
#   a file     plays through the server (a sink input of the null output),
#              the window opens at 960 x 600, i, f and Space act, q ends it with
#              exit 0 and nothing left; a short file ends by itself, --loop
#              keeps it going.
#   session.sh LIVE_PROGRAM GST_PLUGIN_DIR SCOPE_PLUGIN OUT_DIR
# Screenshots stay in OUT_DIR; OUT_DIR/live.png is the README's picture.
set -uo pipefail
live=$1 scope=$3 out=$4
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
trap stop_desktop EXIT
start_desktop
mkdir -p "$out"
rm -f "$out"/*.png

# Bin 20 of the 1024-point spectrum at the server's 44100 Hz: 861.328125 Hz.
rate=44100 tone_bin=20
tone_hz=$(awk -v r=$rate -v b=$tone_bin 'BEGIN { printf "%.6f", r * b / 1024 }')
tone="$desktop_root/tone.wav"
music="$desktop_root/music.flac"
short="$desktop_root/short.ogg"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=$tone_hz:sample_rate=$rate:duration=30" -ac 2 "$tone"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=$rate:duration=20" \
  -f lavfi -i "sine=frequency=330:sample_rate=$rate:duration=20" \
  -filter_complex "[0][1]amerge=inputs=2,volume=4" "$music"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=$rate:duration=1.5" -c:a libvorbis "$short"

live_pid=
tone_pid=
stop_run() {
  [ -n "$tone_pid" ] && kill "$tone_pid" 2>/dev/null && wait "$tone_pid" 2>/dev/null
  tone_pid=
}

# Starts vortafen-live with the given arguments; its window id in $window.
start_live() {
  "$live" "$@" >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
  live_pid=$!
  window=$(window_titled "$title_start") || fail "no window titled \"$title_start\" for: $*"
}

# q, then the program must end with 0 within 10 s and leave nothing behind.
quit_live() {
  press "$window" q
  for _ in $(seq 100); do kill -0 "$live_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$live_pid" 2>/dev/null && fail "still running 10 s after q"
  wait "$live_pid"
  status=$?
  [ "$status" -eq 0 ] || fail "q ended it with status $status: $(cat "$desktop_root/live.err")"
  pactl list short clients | grep -q vortafen-live && fail "an audio client was left on the server"
  live_pid=
}

# Largest channel value of a picture, 0..255.
brightest() { convert "$1" -format '%[fx:int(255*maxima)]' info:; }

# The picture of the window after two seconds of listening, to $out/$1.png.
# On a loaded machine the audio server and the pipeline may take longer to
# deliver the first frames, so a black picture is taken again, for up to ten
# seconds in all, before it counts.
listen_and_shoot() {
  local name=$1
  shift
  start_live "$@"
  sleep 2
  for _ in $(seq 16); do
    import -window "$window" "$out/$name.png"
    [ "$(brightest "$out/$name.png")" -gt 60 ] && break
    sleep 0.5
  done
  quit_live
}

# --- listening: the effect on a tone and on silence
title_start="Vortafen - sample signal"
paplay --device=vortafen_test "$tone" &
tone_pid=$!
sleep 0.3
listen_and_shoot listening-tone
stop_run
listen_and_shoot listening-silence
[ "$(brightest "$out/listening-tone.png")" -gt 60 ] || fail "listening to a tone: the window is black"
differing=$(compare -metric AE "$out/listening-tone.png" "$out/listening-silence.png" null: 2>&1)
note "listening: $differing of 576000 pixels differ between a tone and silence"
[ "${differing%%.*}" -gt 5000 ] || fail "the picture on a tone is the picture on silence"

# --- listening, Space: the picture stands still, and a second Space lets it go on
paplay --device=vortafen_test "$music" &
tone_pid=$!
sleep 0.3
start_live
sleep 2
press "$window" space
sleep 0.5
import -window "$window" "$out/listening-paused-1.png"
sleep 0.6
import -window "$window" "$out/listening-paused-2.png"
press "$window" space
sleep 1
import -window "$window" "$out/listening-resumed.png"
quit_live
stop_run
still=$(compare -metric AE "$out/listening-paused-1.png" "$out/listening-paused-2.png" null: 2>&1)
[ "${still%%.*}" -eq 0 ] || fail "listening, the picture moves after Space ($still pixels changed)"
moved=$(compare -metric AE "$out/listening-paused-2.png" "$out/listening-resumed.png" null: 2>&1)
[ "${moved%%.*}" -gt 0 ] || fail "listening, the picture stands still after a second Space"
note "listening: Space holds the picture ($moved pixels change after the second Space)"

# --- listening through the signal scope: the spectrum peaks at the tone's bin;
# the title has the plug-in's own name, and the plug-in was opened once (a
# DLL's every open is a start of Wine).
title_start="Signal scope - spectre signal"
paplay --device=vortafen_test "$tone" &
tone_pid=$!
sleep 0.3
export SCOPE_INITIALIZE_LOG="$desktop_root/scope-initialize.log"
rm -f "$SCOPE_INITIALIZE_LOG"
listen_and_shoot scope-spectre --plugin "$scope" --input spectre --scale 1
opens=$(wc -l <"$SCOPE_INITIALIZE_LOG")
unset SCOPE_INITIALIZE_LOG
stop_run
[ "$opens" -eq 1 ] || fail "the live window called the plug-in's Initialize $opens times, not once"
# One grey value per column of the 320 x 200 picture; band k is columns 4k..4k+3.
peak_column=$(convert "$out/scope-spectre.png" -colorspace gray -scale 320x1! -depth 8 txt:- |
  awk -F'[,:() ]+' 'NR > 1 && $4 > best { best = $4; column = $1 } END { print column }')
[ -n "$peak_column" ] || fail "the scope's picture could not be read"
note "signal scope: the spectrum peaks in column $peak_column, bin $((peak_column / 4))"
[ $((peak_column / 4)) -eq "$tone_bin" ] || fail "the spectrum peaks at bin $((peak_column / 4)), not $tone_bin"

# --- a file: sound through the server, window size, keys, q
title_start="Vortafen - sample signal"
start_live "$music" --stats
sleep 1.5
inputs=$(pactl list sink-inputs)
grep -q 'application.name = "vortafen-live"' <<<"$inputs" || fail "no sink input of vortafen-live: $inputs"
grep -q "Sink: $(pactl list short sinks | awk '$2 == "vortafen_test" { print $1 }')" <<<"$inputs" ||
  fail "the sound does not go to the default output"
size=$(window_size "$window")
[ "$size" = 960x600 ] || fail "the window opened at $size, not 960x600"
import -window "$window" "$out/live.png"
press "$window" i
sleep 0.5
title=$(xdotool getwindowname "$window")
[ "$title" = "Vortafen - spectre signal" ] || fail "after i the title is \"$title\""
press "$window" f
for _ in $(seq 30); do [ "$(window_size "$window")" = "$SCREEN_SIZE" ] && break; sleep 0.1; done
size=$(window_size "$window")
[ "$size" = "$SCREEN_SIZE" ] || fail "after f the window is $size, not the screen's $SCREEN_SIZE"
import -window "$window" "$out/fullscreen.png"
# Space pauses: the server holds the stream (corked) and the picture stands
# still; Space again and both move on.
corked() { pactl list sink-inputs | awk '/application.name = "vortafen-live"/ { print c } /Corked:/ { c = $2 }' | tail -1; }
press "$window" space
for _ in $(seq 30); do [ "$(corked)" = yes ] && break; sleep 0.1; done
[ "$(corked)" = yes ] || fail "after Space the sound still plays"
sleep 0.3
import -window "$window" "$out/paused-1.png"
sleep 0.6
import -window "$window" "$out/paused-2.png"
still=$(compare -metric AE "$out/paused-1.png" "$out/paused-2.png" null: 2>&1)
[ "${still%%.*}" -eq 0 ] || fail "the picture moves while paused ($still pixels changed)"
press "$window" space
for _ in $(seq 30); do [ "$(corked)" = no ] && break; sleep 0.1; done
[ "$(corked)" = no ] || fail "after a second Space the sound is still held"
sleep 0.6
import -window "$window" "$out/resumed.png"
moved=$(compare -metric AE "$out/paused-2.png" "$out/resumed.png" null: 2>&1)
[ "${moved%%.*}" -gt 0 ] || fail "the picture stands still after a second Space"
quit_live
grep -q '^frames shown: [1-9]' "$desktop_root/live.out" || fail "no --stats at the end: $(cat "$desktop_root/live.out")"
note "file: sink input, 960x600, i, f, Space and q as they should be; $(tr '\n' ' ' <"$desktop_root/live.out")"

# --- the end of a file ends the program; --loop starts it over
"$live" "$short" >/dev/null 2>"$desktop_root/live.err" </dev/null &
live_pid=$!
for _ in $(seq 100); do kill -0 "$live_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$live_pid" 2>/dev/null && fail "a 1.5 s file still plays after 10 s"
wait "$live_pid" || fail "the end of the file ended it with status $?: $(cat "$desktop_root/live.err")"
start_live "$short" --loop
sleep 3.5
kill -0 "$live_pid" 2>/dev/null || fail "--loop ended after the 1.5 s file: $(cat "$desktop_root/live.err")"
quit_live
note "a 1.5 s file ends by itself; with --loop it still plays at 3.5 s"
echo "live session passed"
