#!/usr/bin/env bash
# installed-package.sh DEB VERSION: the Debian package as a user meets it,
# run as root inside the throw-away emulated Debian machine (never on the
# machine that runs the tests): dpkg -i, each program from a folder outside
# the tree with no setting of ours in the environment, then dpkg -r leaves no
# file of the package behind.
set -uo pipefail
deb=$(readlink -f "$1") version=$2
unset GST_PLUGIN_PATH GST_PLUGIN_PATH_1_0 GST_REGISTRY LD_LIBRARY_PATH
export HOME=$(mktemp -d /tmp/home.XXXXXX)
failures=0
check() {  # what, command...: the command must succeed
  local what=$1; shift
  if output=$("$@" 2>&1); then echo "ok: $what"; else
    echo "FAIL: $what"; printf '%s\n' "$output" | tail -n 15 | sed 's/^/    /'; failures=$((failures + 1)); fi
}

check "dpkg -i $(basename "$deb")" dpkg -i "$deb"
dpkg -L vortafen | sort >"$HOME/files"

check "vortafen-preview --version" bash -c "[ \"\$(vortafen-preview --version)\" = 'vortafen-preview $version' ]"
outside=$(mktemp -d /tmp/user.XXXXXX)
cd "$outside"
check "a generated WAV" ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=2,aformat=channel_layouts=stereo" tone.wav
check "vortafen-preview renders it to MP4" vortafen-preview -q tone.wav -o tone.mp4
check "the MP4 holds 640x400 video" bash -c \
  "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 tone.mp4 | grep -qx '640,400'"
check "gst-inspect-1.0 finds the element with no setting" bash -c \
  "gst-inspect-1.0 vortafen | grep -Eq '^  Version +$version\$'"
check "a pipeline of the element writes frames" bash -c \
  "gst-launch-1.0 -q audiotestsrc num-buffers=20 ! audioconvert ! vortafen ! video/x-raw,width=320,height=200 \
     ! videoconvert ! pngenc ! multifilesink location=frame-%02d.png && [ -s frame-05.png ]"
check "vortafen-live --help" bash -c "vortafen-live --help | grep -q '^usage: vortafen-live'"
check "man -w vortafen-preview" bash -c "man -w vortafen-preview | grep -qx /usr/share/man/man1/vortafen-preview.1.gz"
check "man -w vortafen-live" man -w vortafen-live
check "the desktop entry starts vortafen-live" grep -qx 'Exec=vortafen-live %f' /usr/share/applications/vortafen-live.desktop

check "dpkg -r vortafen" dpkg -r vortafen
left=()
while IFS= read -r path; do
  [ -d "$path" ] && [ ! -L "$path" ] && continue  # folders shared with other packages
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done <"$HOME/files"
for folder in /usr/lib/*/vortafen /usr/share/doc/vortafen; do [ -e "$folder" ] && left+=("$folder"); done
if [ ${#left[@]} -eq 0 ]; then echo "ok: dpkg -r leaves no file of ours"; else
  echo "FAIL: dpkg -r left: ${left[*]}"; failures=$((failures + 1)); fi
[ "$failures" -eq 0 ]
