#!/usr/bin/env bash
# vortafen-live on a desktop of its own, as a user runs it:
#   devices    --list-devices marks the null output's monitor (">").
#   listening  a tone played into the null output with paplay; the program,
#              given no file, listens to that output's monitor. After two
#              seconds the window shows the effect: not black, and not what
#              the same run shows on silence. Through the test plug-in
#              "Signal scope" the spectrum it was fed peaks at the tone's bin.
#              Space holds the picture, and a second Space lets it go on.
#   a file     plays through the server (a sink input of the null output),
#              the window opens at 960 x 600, i, f and Space act, q ends it with
#              exit 0 and nothing left; a short file ends by itself, --loop
#              starts it over pass after pass, the picture moving and the
#              sound never paused.
#   files      WAVs at 4000, 5512, 7999 Hz and 384 kHz and a FLAC at 352.8 kHz
#              play to their end; of two audio tracks the default one plays.
# VORTAFEN_SOUND_SERVER=pipewire runs it all on PipeWire (desktop.sh).
#   session.sh LIVE_PROGRAM GST_PLUGIN_DIR SCOPE_PLUGIN OUT_DIR
# Screenshots stay in OUT_DIR; OUT_DIR/live.png is the README's picture.
set -uo pipefail
live=$1 scope=$3 out=$4
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
source "$here/../support/time-factor.sh"
trap stop_desktop EXIT
start_desktop
mkdir -p "$out"
rm -f "$out"/*.png

tone="$desktop_root/tone.wav"
music="$desktop_root/music.flac"
short="$desktop_root/short.ogg"
tone_wav "$tone" 30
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

ended() { ! kill -0 "$1" 2>/dev/null; }

# q, then the program must end with 0 within 10 s and leave nothing behind.
quit_live() {
  press "$window" q
  wait_until 10 ended "$live_pid" || fail "still running $(scaled 10) s after q"
  wait "$live_pid"
  status=$?
  [ "$status" -eq 0 ] || fail "q ended it with status $status: $(cat "$desktop_root/live.err")"
  pactl list short clients | grep -q vortafen-live && fail "an audio client was left on the server"
  live_pid=
}

# Largest channel value of a picture, 0..255.
brightest() { convert "$1" -format '%[fx:int(255*maxima)]' info:; }
# How many pixels differ between two pictures.
differing() { compare -metric AE "$1" "$2" null: 2>&1; }

# shoot NAME: the window's picture to $out/NAME.png.
# A window that goes away while it is read can leave import waiting for ever.
shoot() { scaled_timeout 10 import -window "$window" "$out/$1.png"; }
# The window shows something lit (the effect has drawn).
lit() { shoot "$1" && [ "$(brightest "$out/$1.png")" -gt 60 ]; }
# The window's picture is no longer the one in $out/FROM.png.
moved_from() { shoot "$2" && [ "$(differing "$out/$1.png" "$out/$2.png")" != 0 ]; }
# Two pictures in a row are the same: what the window shows stands still.
standing() { shoot "$1" && shoot "$1-again" && [ "$(differing "$out/$1.png" "$out/$1-again.png")" = 0 ]; }
# The window's picture to $out/$1.png after five more shots: a span that
# grows with the machine's load, in which a picture that moved would move.
still_span() { for _ in 1 2 3 4 5; do shoot "$1"; done; }
# paplay's stream has reached the server.
tone_plays() { pactl list short sink-inputs | grep -q .; }

# The window's picture, to $out/$1.png, once the effect has drawn something
# lit from what it hears; after twelve seconds (a silent input stays dark),
# whatever it shows. Two seconds of listening at least, so that the picture
# is not the first few frames.
listen_and_shoot() {
  local name=$1
  shift
  start_live "$@"
  local settled=$((EPOCHSECONDS + 2))
  wait_until 12 eval '((EPOCHSECONDS >= settled)) && lit "$name"' || shoot "$name"
  quit_live
}

# --- the listing marks the default output's monitor as the one listened to
listing=$("$live" --list-devices 2>&1) || fail "--list-devices failed: $listing"
# PipeWire makes that monitor the default source too, marked "*" then.
grep -q '^[>*] vortafen_test\.monitor ' <<<"$listing" && grep -q 'listens to vortafen_test\.monitor ' <<<"$listing" ||
  fail "--list-devices does not mark the default output's monitor: $listing"

# --- listening: the effect on a tone and on silence
title_start="Vortafen - sample signal"
paplay --device=vortafen_test "$tone" &
tone_pid=$!
wait_until 10 tone_plays || fail "paplay's stream did not reach the server"
listen_and_shoot listening-tone
stop_run
listen_and_shoot listening-silence
[ "$(brightest "$out/listening-tone.png")" -gt 60 ] || fail "listening to a tone: the window is black"
differing=$(differing "$out/listening-tone.png" "$out/listening-silence.png")
note "listening: $differing of 576000 pixels differ between a tone and silence"
[ "${differing%%.*}" -gt 5000 ] || fail "the picture on a tone is the picture on silence"

# --- listening, Space: the picture stands still, and a second Space lets it go on
paplay --device=vortafen_test "$music" &
tone_pid=$!
wait_until 10 tone_plays || fail "paplay's stream did not reach the server"
start_live
wait_until 12 lit listening-playing || fail "listening to music, the window stays dark"
press "$window" space
wait_until 10 standing listening-paused-1 || fail "listening, the picture still moves after Space"
still_span listening-paused-2
press "$window" space
wait_until 10 moved_from listening-paused-2 listening-resumed ||
  fail "listening, the picture stands still after a second Space"
quit_live
stop_run
still=$(differing "$out/listening-paused-1.png" "$out/listening-paused-2.png")
[ "${still%%.*}" -eq 0 ] || fail "listening, the picture moves after Space ($still pixels changed)"
moved=$(differing "$out/listening-paused-2.png" "$out/listening-resumed.png")
note "listening: Space holds the picture ($moved pixels change after the second Space)"

# --- listening through the signal scope: the spectrum peaks at the tone's bin;
# the title has the plug-in's own name, and the plug-in was opened once (a
# DLL's every open is a start of Wine).
title_start="Signal scope - spectre signal"
paplay --device=vortafen_test "$tone" &
tone_pid=$!
wait_until 10 tone_plays || fail "paplay's stream did not reach the server"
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
live_plays() { pactl list sink-inputs | grep -q 'application.name = "vortafen-live"'; }
wait_until 10 live_plays
inputs=$(pactl list sink-inputs)
grep -q 'application.name = "vortafen-live"' <<<"$inputs" || fail "no sink input of vortafen-live: $inputs"
grep -q "Sink: $(pactl list short sinks | awk '$2 == "vortafen_test" { print $1 }')" <<<"$inputs" ||
  fail "the sound does not go to the default output"
size=$(window_size "$window")
[ "$size" = 960x600 ] || fail "the window opened at $size, not 960x600"
shoot live
press "$window" i
titled() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
wait_until 10 titled "Vortafen - spectre signal"
title=$(xdotool getwindowname "$window")
[ "$title" = "Vortafen - spectre signal" ] || fail "after i the title is \"$title\""
press "$window" f
sized() { [ "$(window_size "$window")" = "$1" ]; }
wait_until 10 sized "$SCREEN_SIZE"
size=$(window_size "$window")
[ "$size" = "$SCREEN_SIZE" ] || fail "after f the window is $size, not the screen's $SCREEN_SIZE"
shoot fullscreen
# Space pauses: the server holds the stream (corked) and the picture stands
# still; Space again and both move on.
corked() { pactl list sink-inputs | awk '/application.name = "vortafen-live"/ { print c } /Corked:/ { c = $2 }' | tail -1; }
press "$window" space
is_corked() { [ "$(corked)" = "$1" ]; }
wait_until 10 is_corked yes || fail "after Space the sound still plays"
wait_until 10 standing paused-1 || fail "the picture still moves after Space"
still_span paused-2
still=$(differing "$out/paused-1.png" "$out/paused-2.png")
[ "${still%%.*}" -eq 0 ] || fail "the picture moves while paused ($still pixels changed)"
press "$window" space
wait_until 10 is_corked no || fail "after a second Space the sound is still held"
wait_until 10 moved_from paused-2 resumed || fail "the picture stands still after a second Space"
quit_live
grep -q '^frames shown: [1-9]' "$desktop_root/live.out" || fail "no --stats at the end: $(cat "$desktop_root/live.out")"
note "file: sink input, 960x600, i, f, Space and q as they should be; $(tr '\n' ' ' <"$desktop_root/live.out")"

# --- the end of a file ends the program; --loop starts it over
"$live" "$short" >/dev/null 2>"$desktop_root/live.err" </dev/null &
live_pid=$!
wait_until 10 ended "$live_pid" || fail "a 1.5 s file still plays after $(scaled 10) s"
wait "$live_pid" || fail "the end of the file ended it with status $?: $(cat "$desktop_root/live.err")"
# --loop: six passes of the 1.5 s file, the picture moving all along, and
# the sound never paused on the way. Starting over by a flushing seek after
# EOS paused (corked) the stream and resumed it at every pass; PulseAudio's
# client library can then hand out a time far in the future, which its
# clock keeps for good, and the frames' sink waited for it for ever: the
# picture stood still after a pass, about one run in five. A start over
# without a flush never pauses the stream, which the server tells as a
# "change" event on the sink input (its corked state); a pause anywhere in
# the passes fails the run, whether or not the clock went wrong that time.
start_live "$short" --loop --stats
live_input() {
  pactl list sink-inputs | awk '/^Sink Input #/ { id = substr($3, 2) } /application.name = "vortafen-live"/ { print id }' |
    tail -1
}
wait_until 10 is_corked no || fail "--loop: the sound does not play"
input=$(live_input)
[ -n "$input" ] || fail "--loop: no sink input of vortafen-live"
pactl subscribe >"$desktop_root/events" 2>/dev/null &
events_pid=$!
shoot loop-0
passes_end=$((EPOCHSECONDS + 9))
shots=0
while ((EPOCHSECONDS < passes_end)); do
  ended "$live_pid" && fail "--loop ended after the 1.5 s file: $(cat "$desktop_root/live.err")"
  shots=$((shots + 1))
  wait_until 10 moved_from "loop-$((shots - 1))" "loop-$shots" ||
    fail "--loop: the picture stands still $((9 - passes_end + EPOCHSECONDS)) s into the passes"
done
kill "$events_pid" 2>/dev/null
wait "$events_pid" 2>/dev/null
pauses=$(grep -c "Event 'change' on sink-input #$input\$" "$desktop_root/events")
((pauses == 0)) || fail "--loop: the sound stream was paused or resumed $pauses times in six passes"
quit_live
made=$(awk -F': ' '/^frames (shown|dropped)/ { n += $2 } END { print n + 0 }' "$desktop_root/live.out")
# A picture that stopped after a pass is caught by the shots above, each of
# which must differ from the one before; --stats must count frames beyond
# the file's first pass (1.5 s at 25 fps), whatever the machine's speed.
((made > 38)) || fail "--loop made $made frames, no more than one pass of the file holds"
note "a 1.5 s file ends by itself; with --loop $shots pictures moving over $((9 + EPOCHSECONDS - passes_end)) s, the sound never paused ($made frames made)"
# --- an output that stops taking sound for a while (waking from suspend, a
# Bluetooth link starting) leaves the sound that much behind the clock for
# good. The picture must wait for it and move on. Shown on the clock, every
# frame came too late once the decoder was held back by the late sound, and
# was dropped: the picture stood for the rest of the file. A server that was
# slow to start the stream did the same to --loop, now and then. PulseAudio
# only: PipeWire's null sink goes on taking the sound while suspended.
if [ "${VORTAFEN_SOUND_SERVER:-pulseaudio}" = pulseaudio ]; then
  sink_state() { pactl list short sinks | awk '$2 == "vortafen_test" { print $NF }'; }
  start_live "$music" --stats
  wait_until 10 is_corked no || fail "stall: the sound does not play"
  shoot stall-0
  wait_until 10 moved_from stall-0 stall-1 || fail "stall: the picture does not move before the stall"
  pactl suspend-sink vortafen_test 1
  wait_until 10 eval '[ "$(sink_state)" = SUSPENDED ]' || fail "stall: the output was not suspended"
  # Once the sound queued ahead is used up, the picture has nothing to show.
  wait_until 10 standing stall-held || fail "stall: the picture moves on while the output takes no sound"
  pactl suspend-sink vortafen_test 0
  previous=stall-held
  for shot in 1 2 3; do
    wait_until 10 moved_from "$previous" "stall-woke-$shot" ||
      fail "stall: the picture stands after the output woke (shot $shot): $(cat "$desktop_root/live.err")"
    previous=stall-woke-$shot
  done
  # Space while the output sleeps and the picture has nothing left to
  # show: pausing waited for a frame that only more sound could bring, and
  # a paused sound never came, so the second Space found the pipeline still
  # on its way to paused and the sound stayed held for good.
  pactl suspend-sink vortafen_test 1
  wait_until 10 eval '[ "$(sink_state)" = SUSPENDED ]' || fail "stall: the output was not suspended again"
  wait_until 10 standing stall-starved || fail "stall: the picture moves on while the output takes no sound"
  press "$window" space
  wait_until 10 is_corked yes || fail "stall: after Space the sound still plays"
  pactl suspend-sink vortafen_test 0
  press "$window" space
  wait_until 10 is_corked no || fail "stall: Space during a stall, then Space: the sound is still held"
  wait_until 10 moved_from stall-starved stall-resumed || fail "stall: the picture stands after Space twice"
  quit_live
  # The fault dropped every frame after the stall, as too late: the shots
  # above, moving after each wake, tell it; the counts are for the note.
  shown=$(awk -F': ' '/^frames shown/ { print $2 }' "$desktop_root/live.out")
  dropped=$(awk -F': ' '/^frames dropped/ { print $2 }' "$desktop_root/live.out")
  note "an output asleep for a while: the picture waited and moved on, Space twice in a stall as well ($shown frames shown, $dropped dropped)"
fi

# --- files the other hosts play: rates outside the element's 8-192 kHz,
# resampled for the picture; each plays to its end, exit 0, with its frames:
# as many as the same two seconds at 44.1 kHz make in this run (the first
# row), under the same load, for a rate read wrong would play the file at
# another speed and make half or twice as many. A busy machine makes fewer
# in one run than in another now and then, so a short row is played again,
# three times at most.
# name | sample rate | container
file_cases=(
  "WAV at 44.1 kHz (the baseline)|44100|wav"
  "WAV at 4000 Hz|4000|wav"
  "WAV at 5512 Hz|5512|wav"
  "WAV at 7999 Hz|7999|wav"
  "WAV at 384 kHz|384000|wav"
  "FLAC at 352.8 kHz|352800|flac"
)
for row in "${file_cases[@]}"; do
  IFS='|' read -r name file_rate container <<<"$row"
  file="$desktop_root/rate-$file_rate.$container"
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:sample_rate=$file_rate:duration=2" -ac 2 "$file"
  for attempt in 1 2 3; do
    "$live" --stats "$file" >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
    live_pid=$!
    wait_until 15 ended "$live_pid" || fail "$name: still playing a 2 s file after $(scaled 15) s"
    wait "$live_pid" || fail "$name: ended with status $?: $(cat "$desktop_root/live.err")"
    live_pid=
    made=$(awk -F': ' '/^frames (shown|dropped)/ { n += $2 } END { print n + 0 }' "$desktop_root/live.out")
    ((made > 0)) || fail "$name: no frame made: $(tr '\n' ' ' <"$desktop_root/live.out")"
    [ -n "${baseline_made:-}" ] || baseline_made=$made
    # Between two thirds and one and a half times the baseline.
    ((3 * made >= 2 * baseline_made && 2 * made <= 3 * baseline_made)) && break
    note "$name: $made frames made where 44.1 kHz made $baseline_made (try $attempt)"
    ((attempt < 3)) || fail "$name: $made frames made for 2 s where 44.1 kHz made $baseline_made, in three tries"
  done
  note "$name: played to its end, $made frames (44.1 kHz: $baseline_made)"
done

# --- a file with two audio tracks: the one marked default is played (the
# second), as the preview takes it. Through the signal scope: the first
# track's tone is at bin 10, the default's at bin 20.
two_tracks="$desktop_root/two-tracks.mkv"
other_hz=$(awk -v r=$rate 'BEGIN { printf "%.6f", r * 10 / 1024 }')
ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=$other_hz:sample_rate=$rate:duration=30" \
  -f lavfi -i "sine=frequency=$tone_hz:sample_rate=$rate:duration=30" -map 0 -map 1 -c:a flac \
  -disposition:a:0 0 -disposition:a:1 default "$two_tracks"
title_start="Signal scope - spectre signal"
listen_and_shoot two-tracks "$two_tracks" --plugin "$scope" --input spectre --scale 1
peak_column=$(convert "$out/two-tracks.png" -colorspace gray -scale 320x1! -depth 8 txt:- |
  awk -F'[,:() ]+' 'NR > 1 && $4 > best { best = $4; column = $1 } END { print column }')
[ -n "$peak_column" ] || fail "two tracks: the scope's picture could not be read"
[ $((peak_column / 4)) -eq "$tone_bin" ] ||
  fail "two tracks: the spectrum peaks at bin $((peak_column / 4)), not the default track's $tone_bin"
note "two tracks: the default (second) one plays"

echo "live session passed"
