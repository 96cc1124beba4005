#!/usr/bin/env bash
# vortafen-live left on for an evening, tried through its window on a desktop
# of its own, with keys typed into the focused window:
#   gain     Up and Down turn the gain from where --gain set it: the title
#            shows it, and through the test plug-in "Signal scope" the
#            spectrum's peak at a tone's bin falls by the steps taken.
#   delay    --delay sets how much later than its sound each frame is shown,
#            Shift+Up and Shift+Down move it by 10 ms: the title shows it,
#            and --stats measures every frame that much after its audio.
#   screen   on a session bus of the test's own, a stand-in screensaver
#            (fixtures/screensaver_service.py) logs Inhibit and UnInhibit:
#            the screensaver is held off in full screen, given back on
#            leaving it, on pause and at the end, and never in a window.
#   pointer  in full screen it hides after 2 s without motion and comes back
#            when moved (read back with fixtures/cursor_probe.c); in a
#            window it stays.
#   leaving_on.sh LIVE_PROGRAM GST_PLUGIN_DIR SCOPE_PLUGIN CURSOR_PROBE
set -uo pipefail
live=$1 scope=$3 cursor_probe=$4
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
source "$here/../support/time-factor.sh"
live_pid=
tone_pid=
end_all() {
  local pid
  for pid in "$live_pid" "$tone_pid"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  stop_desktop
}
trap end_all EXIT
start_desktop

tone="$desktop_root/tone.wav"
tone_wav "$tone" 60
tone_plays() { pactl list short sink-inputs | grep -q .; }
paplay --device=vortafen_test "$tone" &
tone_pid=$!
wait_until 10 tone_plays || fail "paplay's stream did not reach the server"

ended() { ! kill -0 "$1" 2>/dev/null; }
# start_live TITLE ARGUMENTS...: its window, titled so, in $window.
start_live() {
  local title=$1
  shift
  "$live" "$@" >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
  live_pid=$!
  window=$(window_titled "$title") || fail "no window titled \"$title\" for: $*"
}
quit_live() {
  press "$window" q
  wait_until 10 ended "$live_pid" || fail "still running $(scaled 10) s after q"
  wait "$live_pid" || fail "q ended it with status $?: $(cat "$desktop_root/live.err")"
  live_pid=
}
titled() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
# The grey of the scope's band at the tone's bin, 0..255.
tone_level() {
  scaled_timeout 10 import -window "$window" "$desktop_root/scope.png" &&
    convert "$desktop_root/scope.png" -colorspace gray -scale 320x1! -depth 8 txt:- |
    awk -F'[,:() ]+' -v c=$((tone_bin * 4 + 1)) 'NR > 1 && $1 == c { print $4 }'
}
level_settles() {
  local a b
  a=$(tone_level) && b=$(tone_level) && [ -n "$a" ] && [ "$a" -gt 0 ] && [ "$a" = "$b" ] && level=$a
}

# --- gain: eight steps down from --gain 2 are two octaves, 12 dB, which the
# spectrum's 60 dB over 255 steps shows as some 51 steps.
start_live "Signal scope - spectre signal - gain 2" --plugin "$scope" --input spectre --scale 1 --gain 2
wait_until 12 level_settles || fail "gain: the scope shows no steady level at the tone's bin"
loud=$level
press "$window" Down Down Down Down Down Down Down Down
wait_until 10 titled "Signal scope - spectre signal - gain 0.5" ||
  fail "gain: after eight Down the title is \"$(xdotool getwindowname "$window")\""
quiet_enough() { level_settles && ((level <= loud - 40)); }
wait_until 10 quiet_enough || fail "gain: the tone's level went from $loud to $level after eight Down"
quiet=$level
press "$window" Up Up Up Up
wait_until 10 titled "Signal scope - spectre signal" ||
  fail "gain: four Up back to 1, the title is \"$(xdotool getwindowname "$window")\""
quit_live
note "gain: the tone's level $loud at gain 2, $quiet at 0.5 (eight Down); the title follows"

# --- delay: from --delay 200, thirty Shift+Up are 500 ms. Every frame is
# shown at least 200 ms after its sound, the last ones some 500; and the
# frames count as on time, for that lateness was asked for. How much later
# than asked a frame may come depends on the machine: a run without a delay
# just before, of the same length, is the baseline (the frames' own lag and
# the share counted late), and a pair that fails is tried again, three at
# most, for a busy machine is busier in one run than in another now and
# then. The baseline lasts as long as the delayed run before it, from the
# window to q, for listening makes few frames in its first second or two.
# The faults: no delay, a delay counted twice, every frame counted late.
stats_of() { live_stats "$desktop_root/live.out" | awk '{ print $1, $2, $4, $5 }'; }
# delay_run SECONDS TITLE ARGUMENTS...: with --delay, the keys of the row
# and two seconds of frames; without, SECONDS of frames (the baseline). Then
# q; the statistics in $stats, the seconds from the window to q in $lasted.
delay_run() {
  local seconds=$1 title=$2 began
  shift 2
  start_live "$title" "$@"
  began=$EPOCHSECONDS
  if [ "$*" != --stats ]; then
    press "$window" $(printf 'shift+Up %.0s' $(seq 30))
    wait_until 10 titled "Vortafen - sample signal - delay 500 ms" ||
      fail "delay: after 30 Shift+Up the title is \"$(xdotool getwindowname "$window")\""
    seconds=2
  fi
  settled=$((EPOCHSECONDS + seconds))
  wait_until $((seconds + 10)) eval '((EPOCHSECONDS >= settled))'
  if [ "$*" != --stats ]; then
    press "$window" shift+Down
    wait_until 10 titled "Vortafen - sample signal - delay 490 ms" || fail "delay: Shift+Down did not take 10 ms off"
  fi
  lasted=$((EPOCHSECONDS - began))
  quit_live
  stats=$(tr '\n' ' ' <"$desktop_root/live.out")
}
verdict=
for attempt in 1 2 3; do
  delay_run 0 "Vortafen - sample signal - delay 200 ms" --delay 200 --stats
  read -r shown late mean worst < <(stats_of)
  delayed_stats=$stats
  delay_run "$lasted" "Vortafen - sample signal" --stats
  read -r base_shown base_late base_mean base_worst < <(stats_of)
  base_stats=$stats
  stats=$delayed_stats
  ((shown > 0)) || fail "delay: no frame shown: $stats"
  # Never earlier than asked, whatever the machine.
  awk -v m="$mean" -v w="$worst" 'BEGIN { exit !(m >= 200 && w >= 480) }' ||
    fail "delay: the frames came $mean ms after their sound on the mean, $worst at worst: $stats"
  # Later than asked by no more than twice the baseline's worst and a
  # quarter of a second; counted late no more often than the baseline, and
  # a third of the frames.
  if awk -v w="$worst" -v bw="$base_worst" -v l="$late" -v s="$shown" -v bl="$base_late" -v bs="$base_shown" \
    'BEGIN { exit !(w - 500 <= 2 * bw + 250 && (bs == 0 || l / s <= bl / bs + 1 / 3)) }'; then
    verdict=passed
    break
  fi
  note "delay: pair $attempt: $stats; without a delay: $base_stats"
done
[ "$verdict" = passed ] ||
  fail "delay: later than asked, or counted late, beyond the baseline in three pairs: $stats; without a delay: $base_stats"
note "delay: --delay 200 and 30 Shift+Up: $stats; without a delay: $base_stats"
# --- the screensaver: a session bus of the test's own, with the stand-in.
start_screensaver_standin
calls() { grep -v ready "$saver_log" | tr '\n' ' ' | sed 's/ $//'; }
calls_are() { [ "$(calls)" = "$1" ]; }
sized() { [ "$(window_size "$window")" = "$1" ]; }
start_live "Vortafen - sample signal"
sized 960x600 || wait_until 10 sized 960x600
calls_are "" || fail "screen: in a window the screensaver was called: $(calls)"
press "$window" f
wait_until 10 calls_are "Inhibit 1" || fail "screen: full screen, the calls are \"$(calls)\""
press "$window" space
wait_until 10 calls_are "Inhibit 1 UnInhibit 1" || fail "screen: paused, the calls are \"$(calls)\""
press "$window" space
wait_until 10 calls_are "Inhibit 1 UnInhibit 1 Inhibit 2" || fail "screen: playing again, the calls are \"$(calls)\""
press "$window" f
wait_until 10 calls_are "Inhibit 1 UnInhibit 1 Inhibit 2 UnInhibit 2" ||
  fail "screen: out of full screen, the calls are \"$(calls)\""
wait_until 10 sized 960x600 || fail "screen: f again left the window at $(window_size "$window")"

# --- the pointer, in the same run: out of full screen it stays; in full
# screen it hides after 2 s still and comes back on a motion.
pointer_pixels() { DISPLAY=$DISPLAY "$cursor_probe"; }
pointer_shown() { (($(pointer_pixels) > 0)); }
pointer_hidden() { (($(pointer_pixels) == 0)); }
xdotool mousemove --window "$window" 480 300
wait_until 10 pointer_shown || fail "pointer: not shown over the window"
settled=$((EPOCHSECONDS + 3))
wait_until 10 eval '((EPOCHSECONDS >= settled))'
pointer_shown || fail "pointer: hidden over a window that is not full screen"
press "$window" f
wait_until 10 calls_are "Inhibit 1 UnInhibit 1 Inhibit 2 UnInhibit 2 Inhibit 3" ||
  fail "screen: full screen again, the calls are \"$(calls)\""
xdotool mousemove 640 500
wait_until 10 pointer_hidden || fail "pointer: still shown over the full-screen picture after $(scaled 10) s still"
xdotool mousemove 600 400
wait_until 10 pointer_shown || fail "pointer: still hidden after a motion"
wait_until 10 pointer_hidden || fail "pointer: not hidden again after the motion"
note "pointer: shown in a window, hidden in full screen after 2 s still, back on a motion"

# The end gives the last cookie back.
quit_live
calls_are "Inhibit 1 UnInhibit 1 Inhibit 2 UnInhibit 2 Inhibit 3 UnInhibit 3" ||
  fail "screen: at the end the calls are \"$(calls)\""
note "screen: $(calls)"
echo "leaving it on passed"
