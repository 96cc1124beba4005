#!/usr/bin/env bash
# vortafen-live under a Wayland compositor, with GTK's Wayland backend: a
# headless weston of the test's own beside the desktop's PulseAudio (no X
# display in the program's environment). It opens, draws (--stats counts
# the frames painted), goes full screen (--fullscreen; the compositor's
# word is seen as the screensaver's Inhibit on a session bus of the test's
# own, which the program asks for only once the window is full screen), and
# when the compositor goes away it ends with one line naming the display,
# exit status 1, its --stats and nothing left on the audio server.
#   wayland.sh LIVE_PROGRAM GST_PLUGIN_DIR
set -uo pipefail
live=$1
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
source "$here/../support/time-factor.sh"
live_pid=
weston_pid=
end_all() {
  local pid
  for pid in "$live_pid" "$weston_pid"; do [ -n "$pid" ] && kill "$pid" 2>/dev/null; done
  stop_desktop
}
trap end_all EXIT
start_desktop

music="$desktop_root/music.flac"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=60" -ac 2 "$music"

start_screensaver_standin

# The compositor takes a socket in the private XDG_RUNTIME_DIR; it answers
# once its shell is up (weston-info lists xdg_wm_base).
socket=vortafen-wayland
weston --backend=headless-backend.so --socket=$socket --width=1280 --height=1024 --idle-time=0 \
  >"$desktop_root/weston.log" 2>&1 &
weston_pid=$!
compositor_up() { WAYLAND_DISPLAY=$socket scaled_timeout 5 weston-info 2>/dev/null | grep -q xdg_wm_base; }
wait_until 20 compositor_up || fail "weston did not start: $(tail -5 "$desktop_root/weston.log")"

env -u DISPLAY GDK_BACKEND=wayland WAYLAND_DISPLAY=$socket \
  "$live" --fullscreen --stats "$music" >"$desktop_root/live.out" 2>"$desktop_root/live.err" </dev/null &
live_pid=$!
full_screen() { grep -q '^Inhibit 1$' "$saver_log"; }
wait_until 20 full_screen || fail "no full screen under Wayland (no Inhibit): $(cat "$desktop_root/live.err")"
plays() { pactl list sink-inputs | grep -q 'application.name = "vortafen-live"'; }
wait_until 10 plays || fail "the file does not play under Wayland"
# Two seconds of pictures, then the compositor goes.
settled=$((EPOCHSECONDS + 2))
wait_until 10 eval '((EPOCHSECONDS >= settled))'
kill "$weston_pid"
wait "$weston_pid" 2>/dev/null
weston_pid=
ended() { ! kill -0 "$live_pid" 2>/dev/null; }
wait_until 5 ended || fail "still running $(scaled 5) s after the compositor went away"
wait "$live_pid"
status=$?
live_pid=
[ "$status" = 1 ] || fail "the compositor's end gave exit status $status: $(cat "$desktop_root/live.err")"
lines=$(grep '^vortafen-live:' "$desktop_root/live.err")
[ "$lines" = "vortafen-live: lost the display $socket (the Wayland compositor ended or the connection broke)" ] ||
  fail "the lines on stderr are: $(cat "$desktop_root/live.err")"
shown=$(awk -F': ' '/^frames shown/ { print $2 + 0 }' "$desktop_root/live.out")
# More than one: the picture went on being painted, not the first frame alone.
((${shown:-0} > 1)) || fail "under Wayland ${shown:-no} frames were painted: $(cat "$desktop_root/live.out")"
gone() { ! pactl list short clients | grep -q vortafen-live; }
wait_until 5 gone || fail "an audio client was left on the server"
note "Wayland: full screen, $shown frames painted, the compositor's end told in one line, exit 1"
echo "wayland passed"
