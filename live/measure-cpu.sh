#!/usr/bin/env bash
# CPU time of vortafen-live per second of playback, and its --stats, for a
# file played to its end: the native library and the DLL under Wine, at 25
# and 60 frames per second. Runs on a private desktop (Xvfb, evilwm, a
# PulseAudio of its own with a null output, as the tests use), so the figures
# do not depend on the machine's own session.
#   live/measure-cpu.sh [SECONDS]      (default 60; needs `make native dist`)
# The CPU time is the program's own and that of the children it waited for
# (for a DLL: the Windows host program under Wine; not Wine's wineserver).
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
live=build/native/live/vortafen-live
export GST_PLUGIN_PATH=$PWD/build/native/gst
[ -x "$live" ] || { echo "build it first: make native" >&2; exit 1; }
source tests/live/desktop.sh
trap stop_desktop EXIT
start_desktop
export WINEPREFIX=$PWD/build/win32/wineprefix WINEDEBUG=-all

track="$desktop_root/track.flac"
# Two tones and noise that changes every second: something for both inputs.
ffmpeg -loglevel error -f lavfi -i "sine=frequency=110:sample_rate=44100:duration=$seconds" \
  -f lavfi -i "anoisesrc=amplitude=0.3:duration=$seconds:sample_rate=44100" \
  -filter_complex "[0][1]amix=inputs=2,volume=2,aformat=channel_layouts=stereo" "$track"

plugins=(build/native/plugin/libvortafen.so)
[ -f dist/vortafen.dll ] && plugins+=(dist/vortafen.dll)
printf '%-28s %4s %12s %10s %6s %5s %8s %10s %10s\n' plugin fps "cpu s/s" "% of core" shown late dropped "mean ms" "worst ms"
for plugin in "${plugins[@]}"; do
  for fps in 25 60; do
    TIMEFORMAT='%U %S %R'
    { time "$live" "$track" --plugin "$plugin" --fps "$fps" --stats >"$desktop_root/stats" 2>"$desktop_root/err"; } \
      2>"$desktop_root/time"
    read -r user system real <"$desktop_root/time"
    shown=$(awk '/^frames shown/ { print $3 }' "$desktop_root/stats")
    late=$(awk '/^frames late/ { print $NF }' "$desktop_root/stats")
    dropped=$(awk '/^frames dropped/ { print $3 }' "$desktop_root/stats")
    read -r mean worst < <(awk '/^audio to frame/ { print $5, $8 }' "$desktop_root/stats" | tr -d ',')
    awk -v n="$(basename "$plugin")" -v f="$fps" -v u="$user" -v s="$system" -v r="$real" -v sh="$shown" \
      -v l="$late" -v d="$dropped" -v m="$mean" -v w="$worst" \
      'BEGIN { c = (u + s) / r; printf "%-28s %4d %12.4f %9.1f%% %6s %5s %8s %10s %10s\n", n, f, c, 100 * c, sh, l, d, m, w }'
    [ -s "$desktop_root/err" ] && sed 's/^/    /' "$desktop_root/err"
  done
done
echo "($seconds s of playback each; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg))"
