#!/usr/bin/env bash
# Every way vortafen-live is ended from outside, as one table: each ends it
# within the limit with its exit status, exactly one line on stderr (none for
# a plain q), --stats on stdout, and nothing left on the audio server. Rows:
#   signals         SIGINT, SIGTERM, SIGHUP while a file plays: 128 + n
#   audio server    killed while a file plays and while listening: exit 1
#   hung plug-in    a test plug-in whose fifth RenderFrame never returns:
#                   q (also right after a seek, which waits for the stuck
#                   thread) and the three signals still end it without waiting
#   window, display the window destroyed by another program, the X server
#                   killed: exit 1; the window resized to 5000 x 5000 on a
#                   1280 x 1024 screen stays within the screen and q still works
#   a FIFO          no writer, so opening the file never returns: SIGINT ends it
#   first moment    SIGTERM as soon as the program takes it, before the display
#   endings.sh LIVE_PROGRAM GST_PLUGIN_DIR HANGING_PLUGIN
set -uo pipefail
live=$1 hanging=$3
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
trap stop_desktop EXIT

# How long an end may take from the moment it is asked for: the program's own
# bound is two seconds; the rest is slack for a loaded machine.
limit_s=3.5

make_music() {
  music="$desktop_root/music.flac"
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=30" -ac 2 "$music"
  mkfifo "$desktop_root/silent.fifo"
}

# name | plug-in | what is played | action | status | stderr line (regex; "-" for none) | --stats printed
stuck="the pipeline did not stop within 1.2 s \(is the effect stuck in a frame\?\)"
cases=(
  "SIGINT|native|file|signal INT|130|stopped by SIGINT$|yes"
  "SIGTERM|native|file|signal TERM|143|stopped by SIGTERM$|yes"
  "SIGHUP|native|file|signal HUP|129|stopped by SIGHUP$|yes"
  "audio server killed, file|native|file|kill-server|1|the audio server went away \(.*\); start one|yes"
  "audio server killed, listening|native|listen|kill-server|1|the audio server went away \(.*\); start one|yes"
  "hung plug-in, q|hanging|file|key q|0|ended, but $stuck|yes"
  "hung plug-in, Right (a seek) then q|hanging|file|key Right q|0|ended, but $stuck|yes"
  "hung plug-in, SIGINT|hanging|file|signal INT|130|stopped by SIGINT; $stuck|yes"
  "hung plug-in, SIGTERM|hanging|file|signal TERM|143|stopped by SIGTERM; $stuck|yes"
  "hung plug-in, SIGHUP|hanging|listen|signal HUP|129|stopped by SIGHUP; $stuck|yes"
  "window destroyed by another program|native|file|windowclose|1|the window was destroyed by another program$|yes"
  "window resized past the screen, then q|native|file|resize-then-q|0|-|yes"
  "display killed|native|file|kill-display|1|lost the display :[0-9]+ |yes"
  "FIFO without a writer, SIGINT|native|fifo|signal INT|130|stopped by SIGINT$|no"
  "SIGTERM in the first moment|native|file|first-moment TERM|143|stopped by SIGTERM$|no"
)

failures=0
row_fail() {
  echo "FAIL: $name: $*" >&2
  sed 's/^/    stderr: /' "$desktop_root/err" >&2
  failures=$((failures + 1))
}

start_desktop
make_music
for row in "${cases[@]}"; do
  IFS='|' read -r name plugin played action expected_status expected_line expect_stats <<<"$row"
  args=(--stats)
  [ "$plugin" = hanging ] && args+=(--plugin "$hanging")
  case $played in
    file) args+=("$music") ;;
    fifo) args+=("$desktop_root/silent.fifo") ;;
  esac
  export HANGING_PLUGIN_MARK="$desktop_root/stuck"
  rm -f "$HANGING_PLUGIN_MARK"
  "$live" "${args[@]}" >"$desktop_root/out" 2>"$desktop_root/err" </dev/null &
  pid=$!
  window=
  if [[ $action == first-moment* ]]; then
    # As soon as the program takes the signal (its bit in SigCgt), before
    # it has even opened the display.
    bit=$(kill -l "${action#first-moment }")
    for _ in $(seq 1000); do
      caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
      [ -n "$caught" ] && (((16#$caught >> (bit - 1)) & 1)) && break
      sleep 0.005
    done
    kill -"${action#first-moment }" "$pid"
  elif [ "$played" != fifo ]; then
    title=$([ "$plugin" = hanging ] && echo Hanging || echo Vortafen)
    window=$(window_titled "$title") || { row_fail "no window"; kill -9 "$pid"; wait "$pid"; continue; }
  fi
  # Long enough for the first frames; the hanging plug-in says when it is
  # stuck in its fifth.
  [[ $action == first-moment* ]] || sleep 1.5
  if [ "$plugin" = hanging ]; then
    for _ in $(seq 200); do [ -e "$HANGING_PLUGIN_MARK" ] && break; sleep 0.1; done
    [ -e "$HANGING_PLUGIN_MARK" ] || row_fail "the plug-in did not reach its fifth frame in 20 s"
  fi
  asked=$(date +%s.%N)
  case $action in
    "signal "*) kill -"${action#signal }" "$pid" ;;
    "key "*)
      read -ra keys <<<"${action#key }"
      press "$window" "${keys[@]}"
      asked=$(date +%s.%N)  # the key is in once xdotool returns; focusing the window is not the program's time
      ;;
    kill-server) kill "${desktop_pids[2]}" ;;
    kill-display) kill "${desktop_pids[0]}" ;;
    windowclose) xdotool windowclose "$window" ;;
    resize-then-q)
      xdotool windowsize "$window" 5000 5000
      sleep 1.5
      size=$(window_size "$window")
      [ "${size%x*}" -le "${SCREEN_SIZE%x*}" ] && [ "${size#*x}" -le "${SCREEN_SIZE#*x}" ] ||
        row_fail "the window grew to $size on a $SCREEN_SIZE screen"
      press "$window" q
      asked=$(date +%s.%N)
      ;;
  esac
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  took=$(awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  if kill -0 "$pid" 2>/dev/null; then
    row_fail "still running ${took} s after it was asked to end"
    kill -9 "$pid"
    wait "$pid"
  else
    wait "$pid"
    status=$?
    lines=$(wc -l <"$desktop_root/err")
    line=$(head -1 "$desktop_root/err")
    if awk -v t="$took" -v l="$limit_s" 'BEGIN { exit !(t > l) }'; then
      row_fail "took $took s to end (limit $limit_s s)"
    elif [ "$status" -ne "$expected_status" ]; then
      row_fail "exit status $status, not $expected_status"
    elif [ "$expected_line" = - ] && [ "$lines" -ne 0 ]; then
      row_fail "$lines line(s) on stderr, none expected"
    elif [ "$expected_line" != - ] && { [ "$lines" -ne 1 ] || ! [[ "$line" =~ ^vortafen-live:\ $expected_line ]]; }; then
      row_fail "$lines line(s) on stderr; wanted one matching \"$expected_line\""
    elif [ "$expect_stats" = yes ] && ! grep -q '^frames shown: [0-9]' "$desktop_root/out"; then
      row_fail "no --stats on stdout: $(cat "$desktop_root/out")"
    else
      note "$name: status $status in $took s${line:+; $line}"
    fi
  fi
  if [ "$action" = kill-server ] || [ "$action" = kill-display ]; then
    # This row took part of the desktop with it: a new one for the next rows.
    stop_desktop
    start_desktop
    make_music
  elif timeout 5 pactl list short clients | grep -q vortafen-live; then
    row_fail "an audio client of vortafen-live was left on the server"
  fi
done
[ "$failures" -eq 0 ] || fail "$failures ending(s) not as they should be"
echo "every ending as it should be"
