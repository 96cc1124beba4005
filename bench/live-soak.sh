#!/usr/bin/env bash
# vortafen-live left on: it listens for MINUTES (default 60) at 60 fps to a
# tone sweeping up and down the audible range (100 Hz to 8 kHz and back
# every minute), played in real time into the null output of a desktop of
# its own (Xvfb, evilwm, a private PulseAudio: tests/live/desktop.sh), and
# reports:
#   - its memory (resident set) at the start, once a minute and at the end;
#   - frames made (shown and dropped, from --stats) against MINUTES x 60 s
#     x 60 fps;
#   - the mean and worst time from sound to picture (--stats);
# and fails (exit 1) when the resident set grew by more than 2 MB from the
# first minute's figure to the last (the first minute is the warm-up: GTK,
# GStreamer and the effect take their memory in it).
#   bench/live-soak.sh [BUILD_DIR] [MINUTES]
set -uo pipefail
build=$(cd "${1:-build/native}" && pwd)
minutes=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
live="$build/live/vortafen-live"
export GST_PLUGIN_PATH="$build/gst"
[ -x "$live" ] || { echo "bench-live: $live is missing: build the native preset first" >&2; exit 1; }
source "$here/../tests/live/desktop.sh"
source "$here/../tests/support/time-factor.sh"
fps=60
seconds=$((minutes * 60))
live_pid=
sweep_pid=
end_all() {
  [ -n "$live_pid" ] && kill "$live_pid" 2>/dev/null
  [ -n "$sweep_pid" ] && kill "$sweep_pid" 2>/dev/null
  stop_desktop
}
trap end_all EXIT
start_desktop >/dev/null

# The sweep, made as it plays: a tone whose frequency goes from 100 Hz to
# 8 kHz in 30 s, geometrically, and back down the same way, once a minute
# (the phase of the exponential sweep, run forward and then backward); pacat
# plays it at the null output's real-time pace. A little longer than the run.
sweep="0.5*sin(2*PI*100*30/log(80)*(exp(log(80)*(30-abs(30-mod(t,60)))/30)-1))"
# ffmpeg's and pacat's complaints about the pipe and the server that the
# end of the run closes go to a log of their own.
ffmpeg -loglevel error -f lavfi -i "aevalsrc=exprs='$sweep|$sweep':s=44100:d=$((seconds + 30))" \
  -f s16le -ar 44100 -ac 2 - 2>"$desktop_root/sweep.log" |
  pacat --device=vortafen_test --format=s16le --rate=44100 --channels=2 --client-name=soak-sweep \
    2>>"$desktop_root/sweep.log" &
sweep_pid=$!

"$live" --fps $fps --stats >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
live_pid=$!
window=$(window_titled "Vortafen") || fail "no window: $(cat "$desktop_root/live.err")"
resident() { awk '/^VmRSS/ { print $2 }' "/proc/$live_pid/status"; }
started=$EPOCHSECONDS
samples=()
for ((minute = 1; minute <= minutes; minute++)); do
  until ((EPOCHSECONDS >= started + minute * 60)); do
    kill -0 "$live_pid" 2>/dev/null || fail "it ended after $((EPOCHSECONDS - started)) s: $(cat "$desktop_root/live.err")"
    sleep 1
  done
  samples+=("$(resident)")
  echo "minute $minute: resident $(( ${samples[-1]} / 1024 )).$(( ${samples[-1]} % 1024 * 10 / 1024 )) MB" >&2
done
ran=$((EPOCHSECONDS - started))
press "$window" q
wait_until 10 eval '! kill -0 "$live_pid" 2>/dev/null' || fail "still running 10 s after q"
wait "$live_pid" || fail "q ended it with status $?: $(cat "$desktop_root/live.err")"
live_pid=

read -r shown late dropped mean worst < <(live_stats "$desktop_root/live.out")
first=${samples[0]} last=${samples[-1]}
growth=$((last - first))
expected=$((ran * fps))
printf 'bench-live: %d min listening at %d fps (%d s from the window to q)\n' "$minutes" "$fps" "$ran"
printf '  resident set: %.1f MB after the first minute, %.1f MB at the end (%+d kB)\n' \
  "$(awk -v k="$first" 'BEGIN { print k / 1024 }')" "$(awk -v k="$last" 'BEGIN { print k / 1024 }')" "$growth"
printf '  frames made: %d (shown %d, of them late %d; dropped %d) of %d expected (%.1f %%)\n' \
  $((shown + dropped)) "$shown" "$late" "$dropped" "$expected" "$(awk -v m=$((shown + dropped)) -v e="$expected" 'BEGIN { print 100 * m / e }')"
printf '  sound to picture: mean %s ms, worst %s ms\n' "$mean" "$worst"
if ((growth > 2048)); then
  echo "bench-live: the resident set grew by $growth kB, more than 2 MB" >&2
  exit 1
fi
