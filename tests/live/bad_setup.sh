#!/usr/bin/env bash
# Every set-up vortafen-live cannot work in gives one line on stderr that
# starts "vortafen-live:" and names the problem, exit status 1, no window and
# nothing left running. A file that holds no audio is one of them, with
# --loop too (which would otherwise seek over nothing for ever).
#   bad_setup.sh LIVE_PROGRAM GST_PLUGIN_DIR
set -uo pipefail
live=$1
export GST_PLUGIN_PATH=$2
here=$(dirname "$0")
source "$here/desktop.sh"
trap stop_desktop EXIT
start_desktop

echo "not audio at all" >"$desktop_root/song.mp3"
# A WAV whose header is all there is: stereo, 44.1 kHz, 16 bits, no samples.
printf 'RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0data\0\0\0\0' \
  >"$desktop_root/empty.wav"

# name | environment | arguments | what the line must say
cases=(
  "no display|-u DISPLAY||no display"
  "display not running|DISPLAY=:999||cannot open the display :999"
  "no audio server|PULSE_SERVER=unix:$desktop_root/nobody-here||no audio server answers.*pulseaudio --start"
  "no such device|--|--device nowhere.monitor|no audio source named nowhere.monitor"
  "no such file|--|$desktop_root/missing.ogg|missing.ogg: No such file"
  "file not decodable|--|$desktop_root/song.mp3|song.mp3: cannot be decoded"
  "no such input|--|--input colour $desktop_root/song.mp3|--input colour: the plug-in has no such input"
  "a file that holds no audio|--|$desktop_root/empty.wav|empty.wav: holds no audio$"
  "a file that holds no audio, with --loop|--|--loop $desktop_root/empty.wav|empty.wav: holds no audio$"
  "plug-in is a folder|--|--plugin /tmp $desktop_root/song.mp3|/tmp: is a folder, not a plug-in file"
  "plug-in is a device|--|--plugin /dev/null $desktop_root/song.mp3|/dev/null: is a device, not a plug-in file"
)
failures=0
for row in "${cases[@]}"; do
  IFS='|' read -r name environment arguments expected <<<"$row"
  read -ra env_args <<<"$environment"
  read -ra live_args <<<"$arguments"
  [ "${env_args[0]}" = "--" ] && env_args=()
  scaled_timeout 60 env "${env_args[@]}" "$live" "${live_args[@]}" >"$desktop_root/out" 2>"$desktop_root/err" </dev/null
  status=$?
  lines=$(wc -l <"$desktop_root/err")
  line=$(head -1 "$desktop_root/err")
  if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! [[ "$line" =~ ^vortafen-live:\ .*$expected ]]; then
    echo "FAIL: $name: status $status, $lines line(s) on stderr:" >&2
    sed 's/^/    /' "$desktop_root/err" >&2
    failures=$((failures + 1))
    continue
  fi
  # No window was left, and no stream or client remains on the server.
  if xdotool search --onlyvisible --name . >/dev/null 2>&1 ||
    pactl list short clients | grep -q vortafen-live; then
    echo "FAIL: $name: a window or an audio client was left behind" >&2
    failures=$((failures + 1))
    continue
  fi
  note "$name: $line"
done
[ "$failures" -eq 0 ] || fail "$failures bad set-up(s) not reported as they should be"
echo "all bad set-ups reported"
