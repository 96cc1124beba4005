# A desktop of the test's own, as a user's session has one: an Xvfb display
# with a window manager (evilwm, which honours full-screen requests), and a
# PulseAudio server in a private runtime folder whose default output is a
# null sink. Sourced by the live tests:
#   start_desktop   exports DISPLAY, XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH,
#                   PULSE_SERVER and SCREEN_SIZE ("WxH"); stop_desktop ends it
#                   all (the caller's EXIT trap should call it).
#                   VORTAFEN_SOUND_SERVER=pipewire has PipeWire serve instead.
# Nothing reaches the machine's own display or sound server. Every limit is
# scaled by VORTAFEN_TIME_FACTOR.

source "$(dirname "${BASH_SOURCE[0]}")/../support/time-factor.sh"
time_factor_line

desktop_pids=()
desktop_root=

# Bin 20 of the 1024-point spectrum at the server's 44100 Hz (861.328125 Hz):
# the scope plug-in's spectrum shows it in one known column.
rate=44100 tone_bin=20
tone_hz=$(awk -v r=$rate -v b=$tone_bin 'BEGIN { printf "%.6f", r * b / 1024 }')
# tone_wav FILE SECONDS: that tone in a stereo WAV.
tone_wav() { ffmpeg -loglevel error -f lavfi -i "sine=frequency=$tone_hz:sample_rate=$rate:duration=$2" -ac 2 "$1"; }

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

start_desktop() {
  desktop_root=$(mktemp -d /tmp/vortafen-live.XXXXXX)
  export XDG_RUNTIME_DIR="$desktop_root/run" HOME="$desktop_root/home"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

  # -displayfd: Xvfb picks a free display and writes its number when ready.
  # -r: no autorepeat. A busy machine can stall xdotool between a key's
  # press and its release for longer than the repeat delay, and the server
  # then types the key again (after Shift was let go, once: a Shift+Up
  # became an Up as well), which no person's typing would.
  Xvfb -displayfd 3 -r -screen 0 1280x1024x24 -nolisten tcp 3>"$desktop_root/display" \
    >"$desktop_root/xvfb.log" 2>&1 &
  desktop_pids+=($!)
  wait_until 10 grep -q '[0-9]' "$desktop_root/display" || fail "Xvfb did not start: $(cat "$desktop_root/xvfb.log")"
  export DISPLAY=":$(tr -dc 0-9 <"$desktop_root/display")"
  wait_until 5 scaled_timeout 2 xdotool getdisplaygeometry >/dev/null 2>&1
  SCREEN_SIZE=$(scaled_timeout 5 xdotool getdisplaygeometry | tr ' ' x)

  # evilwm wants an X core font; "fixed" is built into every X server.
  evilwm -fn fixed >"$desktop_root/wm.log" 2>&1 &
  desktop_pids+=($!)

  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  if [ "${VORTAFEN_SOUND_SERVER:-pulseaudio}" = pipewire ]; then
    start_pipewire
  else
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
      -L "module-null-sink sink_name=vortafen_test sink_properties=device.description=Test-Output" \
      -L "module-native-protocol-unix auth-anonymous=1" \
      -L "module-always-sink" >"$desktop_root/pulse.log" 2>&1 &
    desktop_pids+=($!)
    wait_until 10 scaled_timeout 2 pactl info >/dev/null 2>&1
    scaled_timeout 5 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -5 "$desktop_root/pulse.log")"
  fi
  scaled_timeout 5 pactl set-default-sink vortafen_test
  wait_until 3 window_manager_running
  note "desktop $DISPLAY ($SCREEN_SIZE), ${VORTAFEN_SOUND_SERVER:-pulseaudio} at $PULSE_SERVER"
}

# VORTAFEN_SOUND_SERVER=pipewire: the sound server of Debian's GNOME desktop,
# PipeWire with WirePlumber and its PulseAudio service, on a session bus of
# its own (WirePlumber asks it for device reservation), with the same null
# output made through the PulseAudio service. desktop_pids[2] is the service
# the program talks to, as PulseAudio is otherwise.
start_pipewire() {
  dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$desktop_root/dbus.log" 2>&1 &
  local bus=$!
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
  pipewire >"$desktop_root/pipewire.log" 2>&1 &
  local pipewire=$!
  wait_until 10 test -S "$XDG_RUNTIME_DIR/pipewire-0"
  pipewire-pulse >"$desktop_root/pulse.log" 2>&1 &
  desktop_pids+=($! "$pipewire" "$bus")
  wireplumber >"$desktop_root/wireplumber.log" 2>&1 &
  desktop_pids+=($!)
  wait_until 10 scaled_timeout 2 pactl info >/dev/null 2>&1
  scaled_timeout 5 pactl info >/dev/null 2>&1 ||
    fail "PipeWire's PulseAudio service did not start: $(tail -5 "$desktop_root/pulse.log")"
  scaled_timeout 5 pactl load-module module-null-sink sink_name=vortafen_test \
    sink_properties=device.description=Test-Output >/dev/null || fail "PipeWire made no null output"
  wait_until 10 has_test_sink || fail "PipeWire's null output did not appear"
}
# start_screensaver_standin: a session bus of the test's own with a stand-in
# for org.freedesktop.ScreenSaver that writes each call to $saver_log. Run
# by the system's python3, which has the GObject bindings (python3-gi).
# Both end with the desktop.
start_screensaver_standin() {
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$desktop_root/bus-address" \
    >"$desktop_root/bus.log" 2>&1 &
  desktop_pids+=($!)
  wait_until 10 test -s "$desktop_root/bus-address" ||
    fail "the session bus did not start: $(cat "$desktop_root/bus.log")"
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$desktop_root/bus-address")
  export DBUS_SESSION_BUS_ADDRESS
  saver_log="$desktop_root/screensaver.log"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/fixtures/screensaver_service.py" "$saver_log" \
    2>"$desktop_root/saver.err" &
  desktop_pids+=($!)
  wait_until 10 grep -sqx ready "$saver_log" ||
    fail "the stand-in screensaver did not start: $(cat "$desktop_root/saver.err")"
}

has_test_sink() { scaled_timeout 2 pactl list short sinks | grep -q vortafen_test; }

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window; }

stop_desktop() {
  local pid
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${desktop_pids[@]}"; do wait "$pid" 2>/dev/null; done
  desktop_pids=()
  [ -n "$desktop_root" ] && rm -rf "$desktop_root"
  desktop_root=
}

# The id of the visible window whose title starts with $1, waiting up to 20 s
# (scaled).
window_titled() {
  local id=
  wait_until 20 visible_window_titled "$1" && echo "$id"
}
visible_window_titled() {
  id=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | head -1)
  [ -n "$id" ]
}

# "WxH" of a window.
window_size() {
  xdotool getwindowgeometry --shell "$1" | awk -F= '/^WIDTH/{w=$2} /^HEIGHT/{h=$2} END{print w "x" h}'
}

# live_stats FILE: what vortafen-live's --stats wrote there, as "shown late
# dropped mean worst" (frames, and the time from sound to picture in ms; 0
# for what it did not say).
live_stats() {
  awk -F'[:,] *' '
    /^frames shown/ { s = $2 } /^frames late/ { l = $2 } /^frames dropped/ { d = $2 }
    /^audio to frame/ { sub(/mean /, "", $2); sub(/ ms/, "", $2); sub(/worst /, "", $3); sub(/ ms/, "", $3); m = $2; w = $3 }
    END { print s + 0, l + 0, d + 0, m + 0, w + 0 }' "$1"
}

# key_storm WINDOW: 30 Left, 30 Right and 20 Space in random order, typed
# into the focused window 0.1-0.5 s apart, as a person in a hurry types them.
key_storm() {
  local keys=() key
  for _ in $(seq 30); do keys+=(Left Right); done
  for _ in $(seq 20); do keys+=(space); done
  xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
  for key in $(printf '%s\n' "${keys[@]}" | shuf); do
    xdotool key "$key"
    # A person's pace, not a wait for the program.
    sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.3f", 0.1 + 0.4 * r / 32767 }')"
  done
}

# Sends keys to a window the way a person's keyboard does (XTEST, with the
# window focused).
press() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  xdotool key --delay 50 "$@"
}
