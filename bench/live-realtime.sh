#!/usr/bin/env bash
# vortafen-live's real-time figures, each beside a baseline measured in the
# same run on the same machine under the same load, on a desktop of its own
# (tests/live/desktop.sh) with PulseAudio and then PipeWire:
#   following   the time from a change of the default output to the line
#               naming the new one, and to the picture showing the tone that
#               plays there; baseline: the time from a tone starting on the
#               output already listened to until the picture shows it (what
#               the screenshots and the pipeline take anyway).
#   switch      frames shown, dropped and made (the two together) in 4 s of
#               listening with a switch in the middle; baseline: the same 4 s
#               without one, just before.
#   seek        the mean and worst time from sound to picture (--stats) in a
#               file's run with a Right and a Left every 2 s; baselines: the
#               same run without keys, and a whole file played to its end.
#   storm       frames shown and dropped after --loop with 30 Left, 30 Right
#               and 20 Space 0.1-0.5 s apart and 4 s of play; baseline: the
#               same wall time of --loop without keys.
# Each figure is the median of ROUNDS rounds (default 3), with the lowest
# and highest. Through the test plug-in "Signal scope" (tests/live/fixtures),
# which shows the spectrum: the band of bin 20 lights up on the tone.
# Goals: the switch followed within 1 s, and at most a few more frames
# dropped, or fewer made, than without one.
#   bench/live-realtime.sh [BUILD_DIR] [ROUNDS]
set -uo pipefail
build=$(cd "${1:-build/native}" && pwd)
rounds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
live="$build/live/vortafen-live"
scope="$build/tests/live/liblive_scope_plugin.so"
export GST_PLUGIN_PATH="$build/gst"
for file in "$live" "$scope"; do
  [ -e "$file" ] || { echo "bench-live: $file is missing: build the native preset first" >&2; exit 1; }
done
source "$here/../tests/live/desktop.sh"

live_pid=
tone_pid=
end_all() {
  local pid
  for pid in "$live_pid" "$tone_pid"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  stop_desktop
}
trap end_all EXIT

now_ms() { echo $(($(date +%s%N) / 1000000)); }
ended() { ! kill -0 "$live_pid" 2>/dev/null; }
said() { grep -q "$1" "$desktop_root/live.err"; }
# hold SECONDS: lets the run go on that long.
hold() {
  local until=$((EPOCHSECONDS + $1))
  wait_until $(($1 + 10)) eval '((EPOCHSECONDS >= until))'
}
start_live() {
  local title=$1
  shift
  "$live" "$@" >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
  live_pid=$!
  window=$(window_titled "$title") || fail "no window titled \"$title\": $(cat "$desktop_root/live.err")"
}
quit_live() {
  press "$window" q
  wait_until 10 ended || fail "still running $(scaled 10) s after q"
  wait "$live_pid" || fail "q ended it with status $?: $(cat "$desktop_root/live.err")"
  live_pid=
}
# shown dropped mean worst, from the last run's --stats.
stats() { live_stats "$desktop_root/live.out" | awk '{ print $1, $3, $4, $5 }'; }
# The grey of the scope's band at the tone's bin, 0..255.
tone_level() {
  scaled_timeout 10 import -window "$window" "$desktop_root/scope.png" &&
    convert "$desktop_root/scope.png" -colorspace gray -scale 320x1! -depth 8 txt:- |
    awk -F'[,:() ]+' -v c=$((tone_bin * 4 + 1)) 'NR > 1 && $1 == c { print $4 }'
}
hears_tone() { local level; level=$(tone_level) && [ -n "$level" ] && ((level > 60)); }
play_tone() { paplay --device="$1" "$tone" & tone_pid=$!; }
stop_tone() { [ -n "$tone_pid" ] && kill "$tone_pid" 2>/dev/null && wait "$tone_pid" 2>/dev/null; tone_pid=; }
# Figures gathered per name: record NAME VALUE; summary NAME prints
# "median (lowest-highest)".
declare -A figures
record() { figures[$1]+="$2 "; }
summary() {
  tr ' ' '\n' <<<"${figures[$1]:-}" | grep . | sort -g |
    awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%g (%g-%g)", m, v[1], v[NR] }'
}

measure_server() {
  local server=$1 round start base_shown base_dropped shown dropped mean worst
  VORTAFEN_SOUND_SERVER=$server start_desktop >/dev/null
  tone="$desktop_root/tone.wav"
  tone_wav "$tone" 120
  music="$desktop_root/music.flac"
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=60" \
    -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=60" \
    -filter_complex "[0][1]amerge=inputs=2,volume=4" "$music"
  whole="$desktop_root/whole.flac"
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" -ac 2 "$whole"
  local scope_title="Signal scope - spectre signal"
  for ((round = 1; round <= rounds; round++)); do
    # following, baseline: a tone starting on the output listened to.
    pactl set-default-sink vortafen_test
    start_live "$scope_title" --plugin "$scope" --input spectre --scale 1 --stats
    hold 2
    start=$(now_ms)
    play_tone vortafen_test
    wait_until 10 hears_tone || fail "$server: the picture never showed a tone on its own output"
    record "$server onset" $(($(now_ms) - start))
    stop_tone
    quit_live

    # switch, baseline: 4 s of listening, no change.
    other=$(pactl load-module module-null-sink sink_name=vortafen_other sink_properties=device.description=Other-Output)
    play_tone vortafen_other
    start_live "$scope_title" --plugin "$scope" --input spectre --scale 1 --stats
    hold 4
    quit_live
    read -r base_shown base_dropped _ < <(stats)
    # The same with the default switched after 2 s.
    start_live "$scope_title" --plugin "$scope" --input spectre --scale 1 --stats
    hold 2
    start=$(now_ms)
    pactl set-default-sink vortafen_other
    wait_until 10 said "the default output changed" || fail "$server: the switch was not followed"
    record "$server line" $(($(now_ms) - start))
    wait_until 10 hears_tone || fail "$server: the picture never showed the new output's tone"
    record "$server picture" $(($(now_ms) - start))
    local rest=$((start / 1000 + 2 - EPOCHSECONDS))
    ((rest > 0)) && hold "$rest"
    quit_live
    read -r shown dropped _ < <(stats)
    record "$server dropped" "$dropped"
    record "$server dropped, no switch" "$base_dropped"
    record "$server made" $((shown + dropped))
    record "$server made, no switch" $((base_shown + base_dropped))
    stop_tone
    pactl set-default-sink vortafen_test
    pactl unload-module "$other"

    # seek: the same 12 s of a file, without keys and with Right and Left.
    start_live "Vortafen" "$music" --stats
    hold 12
    quit_live
    read -r _ _ mean worst < <(stats)
    record "$server offset" "$mean"
    record "$server offset worst" "$worst"
    start_live "Vortafen" "$music" --stats
    local step
    for step in Right Left Right Left Right Left; do
      hold 2
      press "$window" "$step"
    done
    quit_live
    read -r _ _ mean worst < <(stats)
    record "$server offset, seeks" "$mean"
    record "$server offset worst, seeks" "$worst"
    "$live" "$whole" --stats >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
    live_pid=$!
    wait_until 30 ended || fail "$server: an 8 s file still plays after $(scaled 30) s"
    wait "$live_pid" || fail "$server: the whole file ended with status $?"
    live_pid=
    read -r _ _ mean worst < <(stats)
    record "$server offset, whole file" "$mean"
    record "$server offset worst, whole file" "$worst"

    # storm: --loop with the keys of a person in a hurry, then 4 s of play;
    # the same wall time without keys before it.
    local began
    began=$EPOCHSECONDS
    start_live "Vortafen" "$music" --loop --stats
    key_storm "$window"
    # An odd count of Space would leave it paused: the last word is play.
    [ "$(pactl list sink-inputs | awk '/Corked:/ { c = $2 } /application.name = "vortafen-live"/ { print c }' | tail -1)" = yes ] &&
      press "$window" space
    hold 4
    quit_live
    local lasted=$((EPOCHSECONDS - began))
    read -r shown dropped _ < <(stats)
    record "$server storm shown" "$shown"
    record "$server storm dropped" "$dropped"
    start_live "Vortafen" "$music" --loop --stats
    hold "$lasted"
    quit_live
    read -r shown dropped _ < <(stats)
    record "$server storm shown, no keys" "$shown"
    record "$server storm dropped, no keys" "$dropped"
    echo "bench-live: $server round $round of $rounds done" >&2
  done
  stop_desktop
}

read -r load _ </proc/loadavg
echo "bench-live: $rounds rounds on each sound server; load average $load over $(nproc) cores at the start" >&2
for server in pulseaudio pipewire; do measure_server "$server"; done
read -r load _ </proc/loadavg

echo "bench-live: medians of $rounds rounds (lowest-highest); load average $load over $(nproc) cores at the end"
printf '| figure | baseline | %s | %s |\n' PulseAudio PipeWire
echo '|---|---|---|---|'
row() {  # figure | baseline | names...
  printf '| %s | %s | %s | %s |\n' "$1" "$2" "$(summary "pulseaudio $3")" "$(summary "pipewire $3")"
}
row "tone on the listened output to picture, ms" "-" onset
row "switch to the line, ms" "(goal: 1000)" line
row "switch to the picture on the new tone, ms" "onset above" picture
row "frames dropped in 4 s with a switch" "" dropped
row "frames dropped in 4 s without one" "" "dropped, no switch"
row "frames made in 4 s with a switch" "" made
row "frames made in 4 s without one" "" "made, no switch"
row "sound to picture, mean ms, no keys" "" offset
row "sound to picture, mean ms, Right/Left every 2 s" "no keys" "offset, seeks"
row "sound to picture, mean ms, a whole file" "no keys" "offset, whole file"
row "sound to picture, worst ms, no keys" "" "offset worst"
row "sound to picture, worst ms, Right/Left every 2 s" "no keys" "offset worst, seeks"
row "sound to picture, worst ms, a whole file" "no keys" "offset worst, whole file"
row "frames shown, --loop with a key storm" "" "storm shown"
row "frames shown, --loop without keys" "" "storm shown, no keys"
row "frames dropped, --loop with a key storm" "" "storm dropped"
row "frames dropped, --loop without keys" "" "storm dropped, no keys"
