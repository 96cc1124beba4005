#!/usr/bin/env bash
# vortafen-live after many resumes of its sound: a flushing seek (Left,
# Right) and a pause (Space) each pause the sound stream and resume it, and
# on a resume PulseAudio's client library can hand out a time far in the
# future, which the sound sink's clock (the pipeline's) then keeps for good:
# the frames' sink waited for it for ever and the picture stood still while
# the program ran on. The program rebuilds the sound's clock when it sees
# the pipeline clock stand still while playing (docs/live.md); here the
# picture must move again after each storm of keys.
#   Left   30 presses 0.4 s apart on a 30 s file (stopped the picture in 4 of
#          6 runs before the cure), then the picture moves on;
#   Space  20 pauses and resumes, then the picture moves on.
#   resumes.sh LIVE_PROGRAM GST_PLUGIN_DIR
set -uo pipefail
live=$1
export GST_PLUGIN_PATH=$2
# Each rebuild of the sound's clock is told on stderr, for the note below.
export GST_DEBUG=vortafen-live:2 GST_DEBUG_NO_COLOR=1
here=$(dirname "$0")
source "$here/desktop.sh"
source "$here/../support/time-factor.sh"
trap stop_desktop EXIT
start_desktop
out="$desktop_root/shots"
mkdir -p "$out"

music="$desktop_root/music.flac"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=30" \
  -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=30" \
  -filter_complex "[0][1]amerge=inputs=2,volume=4" "$music"

ended() { ! kill -0 "$1" 2>/dev/null; }
shoot() { scaled_timeout 10 import -window "$window" "$out/$1.png"; }
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
brightest() { convert "$1" -format '%[fx:int(255*maxima)]' info:; }
lit() { shoot "$1" && [ "$(brightest "$out/$1.png")" -gt 60 ]; }
moved_from() { shoot "$2" && [ "$(differing "$out/$1.png" "$out/$2.png")" != 0 ]; }

# After a storm of keys: the picture moves, and goes on moving (three
# changes in a row, each one from the picture before it).
moving_after() {
  local name=$1 step
  shoot "$name-0"
  for step in 1 2 3; do
    wait_until 15 moved_from "$name-$((step - 1))" "$name-$step" ||
      fail "after $name the picture stands still (change $step of 3): $(tail -3 "$desktop_root/live.err")"
  done
}

"$live" "$music" --stats >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
live_pid=$!
window=$(window_titled "Vortafen - sample signal") || fail "no window: $(cat "$desktop_root/live.err")"
wait_until 15 lit start || fail "the window stays dark"

# Near the file's start every Left is a flushing seek to 0: the sound
# stream is paused and resumed 30 times.
press "$window" --delay 400 $(printf 'Left %.0s' $(seq 30))
ended "$live_pid" && fail "the program ended during the seeks: $(cat "$desktop_root/live.err")"
moving_after seeks

press "$window" --delay 300 $(printf 'space %.0s' $(seq 20))
ended "$live_pid" && fail "the program ended during the pauses: $(cat "$desktop_root/live.err")"
moving_after pauses

press "$window" q
wait_until 10 ended "$live_pid" || fail "still running $(scaled 10) s after q"
wait "$live_pid"
status=$?
[ "$status" -eq 0 ] || fail "q ended it with status $status: $(cat "$desktop_root/live.err")"
rebuilds=$(grep -c "rebuilding the sound's clock" "$desktop_root/live.err")
grep -o "the pipeline clock stood still.*" "$desktop_root/live.err"
note "resumes: the sound's clock rebuilt $rebuilds times; $(tr '\n' ' ' <"$desktop_root/live.out")"
echo "live resumes passed"
