#!/usr/bin/env bash
# on-minimal-system.sh VERSION: the Debian packages in /packages as a user
# meets them, run as root in a throw-away minimal Debian system (see
# installed-package.sh) that has nothing but the base system:
#   - apt installs them with what they Depend on, from the archive, and
#     nothing they merely Recommend;
#   - without ffmpeg (a Recommends) a GIF fails with a message that names
#     the ffmpeg package;
#   - the tools the test itself needs (ffmpeg, gst-launch-1.0, Xvfb,
#     PulseAudio) bring no GStreamer plug-in: what the programs run on is
#     what the packages' Depends pulled in;
#   - vortafen-preview renders /input/tone.wav to an MP4 and a GIF;
#     gst-inspect-1.0 finds the element with no setting; gst-launch-1.0
#     plays the file through it; vortafen-live plays /input/short.wav to its
#     end under Xvfb and a PulseAudio of the test's own, prints --stats and
#     exits 0;
#   - apt remove, then apt purge, leave no file of the packages behind.
set -uo pipefail
version=$1
source /tests/support/time-factor.sh
export HOME=/root
failures=0
check() {  # what, command...: the command must succeed
  local what=$1; shift
  if output=$("$@" 2>&1); then echo "ok: $what"; else
    echo "FAIL: $what"; printf '%s\n' "$output" | tail -n 15 | sed 's/^/    /'; failures=$((failures + 1)); fi
}
apt_get() { scaled_timeout 900 apt-get -q -y -o Dpkg::Use-Pty=0 "$@"; }
# The GStreamer plug-in packages installed, one a line.
plugin_packages() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' 'gstreamer1.0-*' 2>/dev/null |
  awk '$1 == "installed" && $2 != "gstreamer1.0-tools" { print $2 }' | sort; }

check "apt-get update" apt_get update
mapfile -t debs < <(ls /packages/*.deb)
check "apt install ${debs[*]##*/}" apt_get install --no-install-recommends "${debs[@]}"
mapfile -t ours < <(for d in "${debs[@]}"; do dpkg-deb -f "$d" Package; done | sort -u)
for p in "${ours[@]}"; do dpkg -L "$p"; done | sort -u >/root/files
plugins_from_depends=$(plugin_packages)

work=$(mktemp -d /tmp/user.XXXXXX)
cd "$work"
cp /input/*.wav .
check "vortafen-preview --version" bash -c "[ \"\$(vortafen-preview --version)\" = 'vortafen-preview $version' ]"
check "without ffmpeg, a GIF fails naming the ffmpeg package and no command of the source tree" bash -c \
  "! vortafen-preview -q tone.wav -o tone.gif 2>err && grep -q 'install the ffmpeg package' err && ! grep -q 'make ' err"

check "apt install the test's own tools" apt_get install --no-install-recommends \
  ffmpeg gstreamer1.0-tools xvfb pulseaudio pulseaudio-utils
check "the test's tools brought no GStreamer plug-in" \
  bash -c "[ \"\$1\" = \"\$2\" ] || { diff <(echo \"\$1\") <(echo \"\$2\"); exit 1; }" _ "$plugins_from_depends" "$(plugin_packages)"

check "vortafen-preview renders the WAV to MP4" vortafen-preview -q tone.wav -o tone.mp4
check "the MP4 holds 640x400 video" bash -c \
  "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 tone.mp4 | grep -qx '640,400'"
check "vortafen-preview renders the WAV to GIF" vortafen-preview -q tone.wav -o tone.gif
check "the GIF is one" bash -c "head -c 6 tone.gif | grep -qx GIF89a"
check "gst-inspect-1.0 finds the element with no setting" bash -c \
  "gst-inspect-1.0 vortafen | grep -Eq '^  Version +$version\$'"
check "gst-launch-1.0 plays the file through the element" bash -c \
  "timeout $(scaled 120) gst-launch-1.0 -q filesrc location=tone.wav ! decodebin ! audioconvert ! vortafen \
     ! video/x-raw,width=320,height=200 ! videoconvert ! pngenc ! multifilesink location=frame-%03d.png &&
   [ -s frame-024.png ]"
check "man -w vortafen-preview" bash -c "[ -f /usr/share/man/man1/vortafen-preview.1.gz ]"
check "the desktop entry starts vortafen-live" grep -qx 'Exec=vortafen-live %f' /usr/share/applications/vortafen-live.desktop

# vortafen-live on a display and a sound server of the test's own.
export XDG_RUNTIME_DIR=$work/run PULSE_RUNTIME_PATH=$work/run/pulse
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
# As root PulseAudio only warns that it is meant for a user's session,
# which this throw-away system stands in for.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr --system=no \
  -L "module-null-sink sink_name=vortafen_test" -L "module-native-protocol-unix auth-anonymous=1" \
  -L module-always-sink >"$work/pulse.log" 2>&1 &
export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
display_ready() { number=$(tr -dc 0-9 <"$work/display"); [ -n "$number" ]; }
check "Xvfb starts" wait_until 20 display_ready
export DISPLAY=:${number:-0}
check "PulseAudio starts" wait_until 20 pactl info
check "vortafen-live plays a file to its end with --stats and exits 0" bash -c \
  "timeout $(scaled 60) vortafen-live --stats short.wav >live.out 2>live.err || { cat live.err; exit 1; }
   grep -q . live.out || { echo 'no statistics'; exit 1; }"
cat live.out 2>/dev/null | sed 's/^/    /'
jobs -p | xargs -r kill 2>/dev/null
wait 2>/dev/null
cd /

check "apt remove ${ours[*]}" apt_get remove "${ours[@]}"
# Packages without conffiles are gone for good after a remove, and apt no
# longer knows them; those still known (conffiles kept) are purged.
mapfile -t kept < <(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${ours[@]}" 2>/dev/null |
  awk '$1 != "not-installed" { print $2 }')
if [ ${#kept[@]} -gt 0 ]; then check "apt purge ${kept[*]}" apt_get purge "${kept[@]}"
else echo "ok: after apt remove, dpkg keeps nothing of ours to purge"; fi
left=()
while IFS= read -r path; do
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # folders shared with other packages
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done </root/files
for folder in /usr/lib/*/vortafen /usr/share/doc/vortafen /usr/share/doc/gstreamer1.0-vortafen; do
  [ -e "$folder" ] && left+=("$folder")
done
if [ ${#left[@]} -eq 0 ]; then echo "ok: apt remove and purge leave no file of ours"; else
  echo "FAIL: apt remove and purge left: ${left[*]}"; failures=$((failures + 1)); fi
[ "$failures" -eq 0 ]
