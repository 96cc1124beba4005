#!/usr/bin/env bash
# vortafen-live listening while the machine's outputs change, on a desktop of
# its own whose PulseAudio has two null outputs, "Test-Output" (the default
# at the start, silent) and "Other-Output" (a tone at bin 20 plays into it).
# Through the test plug-in "Signal scope" the picture shows the spectrum it
# is fed: black on silence, the band of bin 20 lit on the tone. One row per
# case:
#   what | arguments | what is done to the server | line on stderr (empty:
#   none) | exit status after q or by itself | the source listened to after
# A switch of the default output must be followed: the line is said, the
# picture shows the tone, the title names the new output. Moving the old
# stream on the server instead dropped 26 to 47 of some 200 frames: with
# --stats the frames dropped across the switch are compared with those of a
# run of the same length without one, just before, under the same load.
# How fast the switch is followed, and the drops as figures, are measured by
# make bench-live.
#   outputs.sh LIVE_PROGRAM GST_PLUGIN_DIR SCOPE_PLUGIN
set -uo pipefail
live=$1 scope=$3
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
source "$here/../support/time-factor.sh"
live_pid=
tone_pid=
end_all() {
  [ -n "$live_pid" ] && kill "$live_pid" 2>/dev/null
  [ -n "$tone_pid" ] && kill "$tone_pid" 2>/dev/null
  stop_desktop
}
trap end_all EXIT
start_desktop

tone="$desktop_root/tone.wav"
tone_wav "$tone" 600
title="Signal scope - spectre signal"

ended() { ! kill -0 "$1" 2>/dev/null; }
# The grey of the scope's band at the tone's bin, 0..255.
tone_level() {
  scaled_timeout 10 import -window "$window" "$desktop_root/scope.png" &&
    convert "$desktop_root/scope.png" -colorspace gray -scale 320x1! -depth 8 txt:- |
    awk -F'[,:() ]+' -v c=$((tone_bin * 4 + 1)) 'NR > 1 && $1 == c { print $4 }'
}
hears_tone() { local level; level=$(tone_level) && [ -n "$level" ] && ((level > 60)); }
# The server name of the source vortafen-live's stream records from.
listened_source() {
  local index
  index=$(pactl list source-outputs | awk '/^\tSource: / { s = $2 } /application.name = "vortafen-live"/ { print s }' | tail -1)
  [ -n "$index" ] && pactl list short sources | awk -v i="$index" '$1 == i { print $2 }'
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
said() { grep -q "$1" "$desktop_root/live.err"; }

# The changes a row makes; a baseline run changes nothing.
switch_default() { pactl set-default-sink vortafen_other; }
remove_other() { pactl unload-module "$other_module"; }
no_change() { :; }

# The frames shown and dropped by the last run's --stats, in $shown and $dropped.
read_stats() { read -r shown _ dropped _ < <(live_stats "$desktop_root/live.out"); }

# run_once WHAT ARGUMENTS CHANGE LINE STATUS AFTER: one run of the program
# with the other output and its tone set up afresh: two seconds of
# listening, the change, what must follow it, two seconds more and q (or
# the program's own end). Fails the test on a wrong behaviour; sets $took
# (ms from the change to the line) for the note.
run_once() {
  local what=$1 arguments=$2 change=$3 line=$4 status=$5 after=$6 got lines now before
  pactl set-default-sink vortafen_test
  other_module=$(pactl load-module module-null-sink sink_name=vortafen_other \
    sink_properties=device.description=Other-Output)
  paplay --device=vortafen_other "$tone" &
  tone_pid=$!
  # shellcheck disable=SC2086
  "$live" --plugin "$scope" --input spectre --scale 1 $arguments \
    >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
  live_pid=$!
  window=$(window_titled "$title") || fail "$what: no window"
  before=$(listened_source)
  [ -n "$before" ] || fail "$what: no stream of vortafen-live on the server"
  # Two seconds of listening first, then the change.
  settled=$((EPOCHSECONDS + 2))
  wait_until 10 eval '((EPOCHSECONDS >= settled))'
  shown_before=$(tone_level)
  local start
  start=$(now_ms)
  $change
  took=
  if [ -n "$line" ]; then
    wait_until 10 said "$line" || fail "$what: no line \"$line\": $(cat "$desktop_root/live.err")"
    took=$(($(now_ms) - start))
  fi
  if [ "$status" = 0 ]; then
    if [ -n "$line" ]; then
      wait_until 10 hears_tone || fail "$what: the picture does not show the new output's tone"
      got=$(xdotool getwindowname "$window")
      [ "$got" = "$title - Monitor of Other-Output" ] || fail "$what: the title is \"$got\""
    elif [ "$change" != no_change ]; then
      # Nothing should happen: give it the time a switch would take, twice.
      # The server may still move the stream with the default, and the
      # program puts it back: the other output's tone may show for a moment,
      # and the picture must be back on silence, where a program that
      # followed the default would stay on the tone.
      settled=$((EPOCHSECONDS + 2))
      wait_until 10 eval '((EPOCHSECONDS >= settled))'
      [ -s "$desktop_root/live.err" ] && fail "$what: it said: $(cat "$desktop_root/live.err")"
      hears_silence() { ! hears_tone; }
      wait_until 10 hears_silence ||
        fail "$what: the picture shows the other output's tone (listening to $(listened_source))"
    fi
    # Two seconds more, for --stats: as long after the change as before it.
    settled=$((EPOCHSECONDS + 2))
    wait_until 10 eval '((EPOCHSECONDS >= settled))'
    now=$(listened_source)
    [ "$now" = "$after" ] || fail "$what: listening to $now, not $after"
    press "$window" q
  fi
  wait_until 10 ended "$live_pid" || fail "$what: still running $(scaled 10) s after the change (and q)"
  wait "$live_pid"
  got=$?
  live_pid=
  [ "$got" = "$status" ] || fail "$what: exit status $got, not $status: $(cat "$desktop_root/live.err")"
  lines=$(wc -l <"$desktop_root/live.err")
  [ -z "$line" ] || [ "$lines" = 1 ] || fail "$what: $lines lines on stderr: $(cat "$desktop_root/live.err")"
  pactl list short clients | grep -q vortafen-live && fail "$what: an audio client was left on the server"
  kill "$tone_pid" 2>/dev/null
  wait "$tone_pid" 2>/dev/null
  tone_pid=
  pactl list short modules | grep -q "^$other_module\b" && pactl unload-module "$other_module"
  return 0
}

# what | arguments | change | line | status | listened to after
cases=(
  "the default output switched|--stats|switch_default|the default output changed; listening to Monitor of Other-Output (vortafen_other.monitor)|0|vortafen_other.monitor"
  "--device: the default output switched, it stays|--device vortafen_test.monitor|switch_default||0|vortafen_test.monitor"
  "--device: its output unplugged|--device vortafen_other.monitor|remove_other|vortafen-live: the audio source vortafen_other.monitor went away|1|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r what arguments change line status after <<<"$row"
  if [[ $arguments != *--stats* ]]; then
    run_once "$what" "$arguments" "$change" "$line" "$status" "$after"
    note "$what: ${took:+the line after $took ms; }level at the tone's bin $shown_before before"
    continue
  fi
  # The frames dropped across the change, against a run of the same length
  # that listens on without one, just before it, on the same machine under
  # the same load: at most a few more, and at most half as many again as the
  # baseline drops by itself. A busy machine drops frames in both runs, and
  # now and then more in one; the fault drops a second of frames at every
  # switch. So a pair that fails is tried again, three pairs at most.
  verdict=
  for attempt in 1 2 3; do
    run_once "$what (baseline, no change)" "$arguments" no_change "" 0 vortafen_test.monitor
    read_stats
    base_shown=$shown base_dropped=$dropped
    run_once "$what" "$arguments" "$change" "$line" "$status" "$after"
    read_stats
    ((shown > 0)) || fail "$what: no frame shown: $(tr '\n' ' ' <"$desktop_root/live.out")"
    detail="the line after $took ms; $shown frames shown, $dropped dropped; without a switch $base_shown shown, $base_dropped dropped"
    if ((dropped - base_dropped <= 5 + base_dropped / 2)); then
      verdict=passed
      break
    fi
    note "$what: pair $attempt: $detail"
  done
  [ "$verdict" = passed ] || fail "$what: more frames dropped across the switch than without one, in three pairs: $detail"
  note "$what: $detail"
done
echo "following the outputs passed"
