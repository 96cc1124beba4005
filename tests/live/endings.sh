#!/usr/bin/env bash
# Every way vortafen-live is ended from outside, as one table: each ends it
# within the limit with its exit status, exactly one line on stderr (none for
# a plain q), --stats on stdout, and nothing left on the audio server. Rows:
#   signals         every signal that ends a process by default (SIGINT,
#                   SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, ..., SIGPIPE sent by
#                   another process, real-time ones) while a file plays:
#                   128 + n; SIGHUP that the caller ignored (nohup) is ignored
#   stdout, stderr  its reader gone: as SIGPIPE, 141; --stats into a full
#                   stdout: exit 1 naming the failed write
#   audio server    killed while a file plays and while listening: exit 1;
#                   stopped (SIGSTOP), then q or a signal: the line names the
#                   server, not the effect
#   hung plug-in    a test plug-in whose fifth RenderFrame never returns:
#                   q (also right after a seek, which waits for the stuck
#                   thread) and the signals still end it without waiting, and
#                   the child process it started (as a DLL's Wine host is
#                   started) does not outlive it
#   seeking         150 Right and Left pairs a millisecond apart, then q: no
#                   critical from GLib or GStreamer on stderr
#   storm           with --loop, 30 Left, 30 Right and 20 Space in random
#                   order 0.1-0.5 s apart, as a person types them: then the
#                   picture moves again and goes on moving, the sound is not
#                   held, --stats times every frame within the run, and q
#                   ends it
#   window, display the window destroyed by another program, the X server
#                   killed: exit 1; the window resized to 5000 x 5000 on a
#                   1280 x 1024 screen stays within the screen and q still works
#   a FIFO          no writer, so opening the file never returns: SIGINT ends it
#   first moment    SIGTERM as soon as the program takes it, before the display
#   endings.sh LIVE_PROGRAM GST_PLUGIN_DIR HANGING_PLUGIN [ROWS]
# ROWS, a regular expression, runs only the rows whose names it matches.
set -uo pipefail
live=$1 hanging=$3 only=${4:-}
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
source "$here/../support/time-factor.sh"
trap stop_desktop EXIT

# How long an end may take from the moment it is asked for before the row
# gives up on it. The program's own bound is two seconds, and where it had
# to stop waiting, its line says so; a program that waits for a stuck thread
# or a frozen server never ends, and a row must not mistake a busy machine
# for that (VORTAFEN_TIME_FACTOR).
give_up_s=10

make_music() {
  music="$desktop_root/music.flac"
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=220:sample_rate=44100:duration=30" -ac 2 "$music"
  mkfifo "$desktop_root/silent.fifo"
}

# name | plug-in | what is played | action | status | stderr line (regex; "-" for none) | --stats printed
stuck="the pipeline did not stop within 1.2 s \(is the effect stuck in a frame\?\)"
silent="the pipeline did not stop within 1.2 s because the audio server does not answer \(is it stopped or frozen\?\)"
rtmax=$(($(kill -l RTMAX) - $(kill -l RTMIN)))
cases=(
  "SIGINT|native|file|signal INT|130|stopped by SIGINT$|yes"
  "SIGTERM|native|file|signal TERM|143|stopped by SIGTERM$|yes"
  "SIGHUP|native|file|signal HUP|129|stopped by SIGHUP$|yes"
  "SIGQUIT|native|file|signal QUIT|131|stopped by SIGQUIT$|yes"
  "SIGUSR1|native|file|signal USR1|138|stopped by SIGUSR1$|yes"
  "SIGUSR2|native|file|signal USR2|140|stopped by SIGUSR2$|yes"
  "SIGALRM|native|file|signal ALRM|142|stopped by SIGALRM$|yes"
  "SIGXCPU|native|file|signal XCPU|152|stopped by SIGXCPU$|yes"
  "SIGVTALRM|native|file|signal VTALRM|154|stopped by SIGVTALRM$|yes"
  "SIGPROF|native|file|signal PROF|155|stopped by SIGPROF$|yes"
  "SIGIO|native|file|signal IO|157|stopped by SIGIO$|yes"
  "SIGPWR|native|file|signal PWR|158|stopped by SIGPWR$|yes"
  "SIGPIPE sent by another process|native|file|signal PIPE|141|stopped by SIGPIPE$|yes"
  "SIGRTMIN+1|native|file|signal RTMIN+1|$((128 + $(kill -l RTMIN) + 1))|stopped by SIGRTMIN\+1$|yes"
  "SIGRTMAX, listening|native|listen|signal RTMAX|$((128 + $(kill -l RTMAX)))|stopped by SIGRTMIN\+$rtmax$|yes"
  "SIGHUP ignored by the caller (nohup), then q|native|file|ignored-HUP-then-q|0|-|yes"
  "the reader of stdout gone|native|file|close-stdout|141|stopped: nothing reads its stdout any more$|no"
  "the reader of stderr gone (the line goes nowhere)|native|file|close-stderr|141|-|yes"
  "--stats into a full stdout, q|native|file|full-stdout-then-q|1|cannot write the statistics to stdout \(No space left on device\)$|no"
  "audio server stopped, q|native|file|freeze-server-then-key q|0|ended, but $silent|yes"
  "audio server stopped, SIGTERM, listening|native|listen|freeze-server-then-signal TERM|143|stopped by SIGTERM; $silent|yes"
  "audio server killed, file|native|file|kill-server|1|the audio server went away \(.*\); start one|yes"
  "audio server killed, listening|native|listen|kill-server|1|the audio server went away \(.*\); start one|yes"
  "hung plug-in, q|hanging|file|key q|0|ended, but $stuck|yes"
  "hung plug-in, Right (a seek) then q|hanging|file|key Right q|0|ended, but $stuck|yes"
  "hung plug-in, SIGINT|hanging|file|signal INT|130|stopped by SIGINT; $stuck|yes"
  "hung plug-in, SIGTERM|hanging|file|signal TERM|143|stopped by SIGTERM; $stuck|yes"
  "hung plug-in, SIGHUP|hanging|listen|signal HUP|129|stopped by SIGHUP; $stuck|yes"
  "hung plug-in, SIGUSR1|hanging|file|signal USR1|138|stopped by SIGUSR1; $stuck|yes"
  "hung plug-in, SIGRTMIN|hanging|listen|signal RTMIN|$((128 + $(kill -l RTMIN)))|stopped by SIGRTMIN; $stuck|yes"
  "window destroyed by another program|native|file|windowclose|1|the window was destroyed by another program$|yes"
  "window resized past the screen, then q|native|file|resize-then-q|0|-|yes"
  "150 Right and Left pairs as fast as keys come, then q|native|file|seek-storm-then-q|0|-|yes"
  "with --loop, 30 Left, 30 Right, 20 Space 0.1-0.5 s apart, then q|native|loop|key-storm-then-q|0|-|yes"
  "display killed|native|file|kill-display|1|lost the display :[0-9]+ |yes"
  "FIFO without a writer, SIGINT|native|fifo|signal INT|130|stopped by SIGINT$|no"
  "SIGTERM in the first moment|native|file|first-moment TERM|143|stopped by SIGTERM$|no"
)

ended() { ! kill -0 "$1" 2>/dev/null; }
# The program's sound reaches the server: a stream that plays (a file) or
# records (listening).
streaming() { pactl list short "$1" | grep -q .; }
# A thread of the program waits in open() for a FIFO's writer.
opening_fifo() { grep -qs -e wait_for_partner -e fifo_open /proc/"$pid"/task/*/wchan; }
stopped() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = T ]; }
# The window shows a picture other than the one it showed when this was first
# asked: the program has gone on drawing.
drew_again() {
  # A window that goes away while it is read can leave import waiting for ever.
  scaled_timeout 10 import -window "$window" "$desktop_root/now.png" || return 1
  if [ ! -e "$desktop_root/then.png" ]; then mv "$desktop_root/now.png" "$desktop_root/then.png"; return 1; fi
  [ "$(compare -metric AE "$desktop_root/then.png" "$desktop_root/now.png" null: 2>&1)" != 0 ]
}
await_drawing() { rm -f "$desktop_root/then.png"; wait_until 10 drew_again; }

# The sound stream of vortafen-live is held (corked) on the server: yes or no.
corked() {
  pactl list sink-inputs | awk '/Corked:/ { c = $2 } /application.name = "vortafen-live"/ { print c }' | tail -1
}
is_corked() { [ "$(corked)" = "$1" ]; }
# The storm of keys (desktop.sh's key_storm): a pause or a flushing seek
# resumes the sound, the moment PulseAudio's client library can hand out a
# time far ahead. Then, with the picture and the sound going again, a few
# seconds of play, the picture moving all along.
storm_then_play() {
  key_storm "$window"
  await_drawing || row_fail "the picture stands still after the storm"
  wait_until 5 is_corked no || row_fail "the sound is still held after the storm (corked: $(corked))"
  # A few seconds more, the picture moving all along.
  local until=$((EPOCHSECONDS + 4))
  while ((EPOCHSECONDS < until)); do await_drawing || { row_fail "the picture stopped after the storm"; break; }; done
}

# --stats of a run that lasted run_s seconds from its start to q: frames
# made, and no frame shown later after its sound than the run itself lasted.
# A clock gone wrong after the storm gave years; a starved machine (two CPU
# hogs beside a test run) gave 1.8 s, which a run of its length can hold.
# That the picture went on moving after the storm the row saw for itself.
frames_for_play() {
  awk -F': ' -v s="$run_s" '
    /^frames (shown|dropped)/ { made += $2 }
    /^audio to frame/ { split($2, w, "worst "); worst = w[2] + 0 }
    END { exit !(made > 0 && worst < 1000 * s) }' "$1"
}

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
  [ -z "$only" ] || [[ $name =~ $only ]] || continue
  args=(--stats)
  [ "$plugin" = hanging ] && args+=(--plugin "$hanging")
  case $played in
    file) args+=("$music") ;;
    loop) args+=("$music" --loop) ;;
    fifo) args+=("$desktop_root/silent.fifo") ;;
  esac
  export HANGING_PLUGIN_MARK="$desktop_root/stuck"
  rm -f "$HANGING_PLUGIN_MARK" "$desktop_root/child"
  if [ "$plugin" = hanging ]; then export HANGING_PLUGIN_CHILD="$desktop_root/child"; else unset HANGING_PLUGIN_CHILD; fi
  # A background job of a script starts with SIGINT and SIGQUIT ignored, and
  # the program leaves ignored what its caller ignored: they are put back to
  # their defaults, as a terminal's job has them.
  launch=(env --default-signal=INT,QUIT)
  [[ $action == ignored-HUP* ]] && launch+=(--ignore-signal=HUP)
  stdout_to="$desktop_root/out" stderr_to="$desktop_root/err"
  reader=
  case $action in
    close-stdout | close-stderr)
      stream=${action#close-}
      fifo="$desktop_root/$stream.fifo"
      rm -f "$fifo" && mkfifo "$fifo"
      cat "$fifo" >"$desktop_root/${stream#std}" &
      reader=$!
      if [ "$stream" = stdout ]; then stdout_to=$fifo; else stderr_to=$fifo; fi
      ;;
    full-stdout-*) stdout_to=/dev/full ;;
  esac
  : >"$desktop_root/out"
  : >"$desktop_root/err"
  started_at=$(date +%s.%N)
  "${launch[@]}" "$live" "${args[@]}" >"$stdout_to" 2>"$stderr_to" </dev/null &
  pid=$!
  window=
  if [[ $action == first-moment* ]]; then
    # As soon as the program takes the signal (its bit in SigCgt), before
    # it has even opened the display.
    # Polled finely, not with wait_until's tenths: the moment is short.
    bit=$(kill -l "${action#first-moment }")
    deadline=$((EPOCHSECONDS + $(scaled 5)))
    while ((EPOCHSECONDS < deadline)); do
      caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
      [ -n "$caught" ] && (((16#$caught >> (bit - 1)) & 1)) && break
      sleep 0.005
    done
    kill -"${action#first-moment }" "$pid"
  elif [ "$played" != fifo ]; then
    title=$([ "$plugin" = hanging ] && echo Hanging || echo Vortafen)
    window=$(window_titled "$title") || { row_fail "no window"; kill -9 "$pid"; wait "$pid"; continue; }
  fi
  # Under way before it is asked to end: its sound on the server and its
  # first frames drawn, or waiting for the FIFO's writer; the hanging
  # plug-in says when it is stuck in its fifth frame.
  if [ "$plugin" = hanging ]; then
    wait_until 20 test -e "$HANGING_PLUGIN_MARK" || row_fail "the plug-in did not reach its fifth frame"
  elif [ "$played" = fifo ]; then
    wait_until 10 opening_fifo || note "$name: no thread seen in open() (wchan unreadable?)"
  elif [[ $action != first-moment* ]]; then
    case $played in file | loop) kind=sink-inputs ;; *) kind=source-outputs ;; esac
    wait_until 10 streaming "$kind" || row_fail "no $kind stream on the server"
    await_drawing || row_fail "the window does not draw"
  fi
  asked=$(date +%s.%N)
  if [[ $action == freeze-server-then-* ]]; then
    # Stopped, as a frozen server is: it holds its connections and answers nothing.
    kill -STOP "${desktop_pids[2]}"
    wait_until 5 stopped "${desktop_pids[2]}" || row_fail "the audio server did not stop"
    action=${action#freeze-server-then-}
    asked=$(date +%s.%N)
  fi
  case $action in
    "signal "*) kill -"${action#signal }" "$pid" ;;
    ignored-HUP-then-q)
      kill -HUP "$pid"
      await_drawing && ! ended "$pid" || row_fail "ended by the SIGHUP its caller ignored"
      press "$window" q
      asked=$(date +%s.%N)
      ;;
    close-stdout | close-stderr) kill "$reader" ;;
    full-stdout-then-q)
      press "$window" q
      asked=$(date +%s.%N)
      ;;
    "key "*)
      read -ra keys <<<"${action#key }"
      press "$window" "${keys[@]}"
      asked=$(date +%s.%N)  # the key is in once xdotool returns; focusing the window is not the program's time
      ;;
    kill-server) kill "${desktop_pids[2]}" ;;
    kill-display) kill "${desktop_pids[0]}" ;;
    windowclose) xdotool windowclose "$window" ;;
    seek-storm-then-q)
      # Seeks on top of seeks: no GLib or GStreamer critical may reach stderr.
      storm=()
      for _ in $(seq 150); do storm+=(Right Left); done
      press "$window" Right
      xdotool key --delay 1 "${storm[@]}"
      # Whether the picture moves on is asked by the storm row below.
      press "$window" q
      asked=$(date +%s.%N)
      ;;
    key-storm-then-q)
      storm_then_play
      press "$window" q
      asked=$(date +%s.%N)
      ;;
    resize-then-q)
      before_resize=$(window_size "$window")
      xdotool windowsize "$window" 5000 5000
      resized() { [ "$(window_size "$window")" != "$before_resize" ]; }
      # A window manager that refuses the size outright leaves it as it was.
      wait_until 5 resized || true
      size=$(window_size "$window")
      [ "${size%x*}" -le "${SCREEN_SIZE%x*}" ] && [ "${size#*x}" -le "${SCREEN_SIZE#*x}" ] ||
        row_fail "the window grew to $size on a $SCREEN_SIZE screen"
      press "$window" q
      asked=$(date +%s.%N)
      ;;
  esac
  wait_until "$give_up_s" ended "$pid"
  took=$(awk -v a="$asked" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  run_s=$(awk -v a="$started_at" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')
  if kill -0 "$pid" 2>/dev/null; then
    row_fail "still running ${took} s after it was asked to end"
    kill -9 "$pid"
    wait "$pid"
  else
    wait "$pid"
    status=$?
    lines=$(wc -l <"$desktop_root/err")
    line=$(head -1 "$desktop_root/err")
    if [ "$status" -ne "$expected_status" ]; then
      row_fail "exit status $status, not $expected_status"
    elif [ "$expected_line" = - ] && [ "$lines" -ne 0 ]; then
      row_fail "$lines line(s) on stderr, none expected"
    elif [ "$expected_line" != - ] && { [ "$lines" -ne 1 ] || ! [[ "$line" =~ ^vortafen-live:\ $expected_line ]]; }; then
      row_fail "$lines line(s) on stderr; wanted one matching \"$expected_line\""
    elif [ "$expect_stats" = yes ] && ! grep -q '^frames shown: [0-9]' "$desktop_root/out"; then
      row_fail "no --stats on stdout: $(cat "$desktop_root/out")"
    elif [ "$action" = key-storm-then-q ] && ! frames_for_play "$desktop_root/out"; then
      row_fail "--stats after the storm: $(tr '\n' ' ' <"$desktop_root/out")(the run lasted $run_s s)"
    else
      note "$name: status $status in $took s${line:+; $line}"
    fi
  fi
  kill -CONT "${desktop_pids[2]}" 2>/dev/null
  [ -n "$reader" ] && { kill "$reader" 2>/dev/null; wait "$reader" 2>/dev/null; }
  if [ -s "$desktop_root/child" ]; then
    child=$(cat "$desktop_root/child")
    # Killed, it is a zombie until whoever inherited it reaps it.
    child_gone() { ended "$child" || [ "$(awk '{ print $3 }' "/proc/$child/stat" 2>/dev/null)" = Z ]; }
    wait_until 5 child_gone
    if ! child_gone; then
      row_fail "its child process $child outlived it"
      kill -9 "$child"
    fi
  elif [ "$plugin" = hanging ]; then
    row_fail "the plug-in did not start its child"
  fi
  if [ "$action" = kill-server ] || [ "$action" = kill-display ]; then
    # This row took part of the desktop with it: a new one for the next rows.
    stop_desktop
    start_desktop
    make_music
  else
    # A server let go again after a stop takes a moment to see our connection closed.
    client_gone() { ! scaled_timeout 5 pactl list short clients | grep -q vortafen-live; }
    wait_until 5 client_gone || row_fail "an audio client of vortafen-live was left on the server"
  fi
done
[ "$failures" -eq 0 ] || fail "$failures ending(s) not as they should be"
echo "every ending as it should be"
