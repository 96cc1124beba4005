# A desktop of the test's own, as a user's session has one: an Xvfb display
# with a window manager (evilwm, which honours full-screen requests), and a
# PulseAudio server in a private runtime folder whose default output is a
# null sink. Sourced by the live tests:
#   start_desktop   exports DISPLAY, XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH,
#                   PULSE_SERVER and SCREEN_SIZE ("WxH"); stop_desktop ends it
#                   all (the caller's EXIT trap should call it).
# Nothing reaches the machine's own display or sound server. Every limit is
# scaled by VORTAFEN_TIME_FACTOR.

source "$(dirname "${BASH_SOURCE[0]}")/../support/time-factor.sh"

desktop_pids=()
desktop_root=

fail() { echo "FAIL: $*" >&2; exit 1; }
note() { echo "-- $*"; }

start_desktop() {
  desktop_root=$(mktemp -d /tmp/vortafen-live.XXXXXX)
  export XDG_RUNTIME_DIR="$desktop_root/run" HOME="$desktop_root/home"
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"

  # -displayfd: Xvfb picks a free display and writes its number when ready.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$desktop_root/display" \
    >"$desktop_root/xvfb.log" 2>&1 &
  desktop_pids+=($!)
  wait_until 10 grep -q '[0-9]' "$desktop_root/display" || fail "Xvfb did not start: $(cat "$desktop_root/xvfb.log")"
  export DISPLAY=":$(tr -dc 0-9 <"$desktop_root/display")"
  wait_until 5 scaled_timeout 2 xdotool getdisplaygeometry >/dev/null 2>&1
  SCREEN_SIZE=$(scaled_timeout 5 xdotool getdisplaygeometry | tr ' ' x)

  # evilwm wants an X core font; "fixed" is built into every X server.
  evilwm -fn fixed >"$desktop_root/wm.log" 2>&1 &
  desktop_pids+=($!)

  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    -L "module-null-sink sink_name=vortafen_test sink_properties=device.description=Test-Output" \
    -L "module-native-protocol-unix auth-anonymous=1" \
    -L "module-always-sink" >"$desktop_root/pulse.log" 2>&1 &
  desktop_pids+=($!)
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native"
  wait_until 10 scaled_timeout 2 pactl info >/dev/null 2>&1
  scaled_timeout 5 pactl info >/dev/null 2>&1 || fail "PulseAudio did not start: $(tail -5 "$desktop_root/pulse.log")"
  scaled_timeout 5 pactl set-default-sink vortafen_test
  wait_until 3 window_manager_running
  note "desktop $DISPLAY ($SCREEN_SIZE), PulseAudio at $PULSE_SERVER"
}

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

# Sends keys to a window the way a person's keyboard does (XTEST, with the
# window focused).
press() {
  local window=$1
  shift
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || xdotool windowfocus --sync "$window"
  xdotool key --delay 50 "$@"
}
