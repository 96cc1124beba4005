#!/usr/bin/env bash
# arm64-packages.sh SUITE ARM64_DIR AMD64_DIR VERSION: the arm64 packages of
# one Debian release, tried on this amd64 machine, which runs arm64 programs
# only under qemu-aarch64 started by hand (no binfmt_misc):
#   - in a throw-away minimal amd64 system of the release
#     (arm64-resolve.sh): their Depends resolve in the release's arm64
#     archive, and the amd64 packages render the reference frames;
#   - the arm64 packages and that resolved set unpacked into an arm64 root
#     (dpkg-deb -x: no maintainer script runs), where under qemu-aarch64 -L
#     ROOT the preview says its version, renders the WAV to an MP4 and to
#     PNG frames equal byte for byte to the amd64 package's, and
#     gst-inspect-1.0 finds the element, with its version, where the package
#     put it.
# vortafen-preview is a small starter that executes the real program,
# vortafen-preview-render, from the package's private folder; without
# binfmt_misc the kernel cannot execute an arm64 program, so the starter is
# shown to reach that program, and the program is then run directly under
# qemu as the starter would run it (same arguments, same name).
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
suite=$1 arm64=$(readlink -f "$2") amd64=$(readlink -f "$3") version=$4
source "$tree/tests/support/time-factor.sh"
for dir in "$arm64" "$amd64"; do
  ls "$dir"/*.deb >/dev/null 2>&1 || { echo "FAIL: no package in $dir (make packages builds them)"; exit 1; }
done
command -v qemu-aarch64 >/dev/null || { echo "FAIL: qemu-aarch64 is missing (tools/install-deps.sh release)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-arm64.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/input" "$work/out" "$work/root"
frames=12
ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=2" -ac 2 "$work/input/tone.wav" ||
  { echo "FAIL: no sound file"; exit 1; }

"$tree/release/chroot.sh" run "$suite" base --bind "$arm64:/packages-arm64" --bind "$amd64:/packages-amd64" \
  --bind "$work/input:/input" --bind "$work/out:/out" --bind "$tree/tests:/tests" -- \
  env FRAMES=$frames bash /tests/release/arm64-resolve.sh || exit 1

failures=0
check() {  # what, command...: the command must succeed
  local what=$1; shift
  if output=$("$@" 2>&1); then echo "ok: $what"; else
    echo "FAIL: $what"; printf '%s\n' "$output" | tail -n 15 | sed 's/^/    /'; failures=$((failures + 1)); fi
}

root=$work/root
unpack() {
  local deb
  for deb in "$work/out/debs/"*.deb "$arm64/"*.deb; do dpkg-deb -x "$deb" "$root" || return 1; done
  # A merged /usr, as every Debian 12 and 13 system has: the packages of one
  # release put the loader and libraries in /lib, those of the next in
  # /usr/lib, and a plain unpack keeps both as real folders.
  local top
  for top in bin sbin lib; do
    [ -d "$root/$top" ] && [ ! -L "$root/$top" ] || continue
    mkdir -p "$root/usr/$top" && cp -a "$root/$top/." "$root/usr/$top/" && rm -rf "${root:?}/$top" || return 1
  done
  for top in bin sbin lib; do [ -e "$root/$top" ] || ln -s "usr/$top" "$root/$top"; done
}
check "unpack the packages and what they depend on into an arm64 root" unpack

# qemu -L finds every absolute file name in ROOT first: the loader, the
# libraries, the effect in the private folder, GStreamer's plug-ins. -E sets
# the program's own environment (not qemu's). GStreamer scans its plug-ins
# in-process: the scanner it would fork is an arm64 program too.
private=/usr/lib/aarch64-linux-gnu/vortafen
arm64_run() {  # argv0 program args...
  local name=$1 program=$2; shift 2
  scaled_timeout 600 qemu-aarch64 -L "$root" -0 "$name" \
    -E LD_LIBRARY_PATH=/usr/lib/aarch64-linux-gnu -E HOME="$work" \
    -E GST_REGISTRY="$work/registry.bin" -E GST_REGISTRY_FORK=no -E GST_PLUGIN_PATH= \
    "$root$program" "$@"
}
starter_hands_over() {
  local out
  if out=$(arm64_run vortafen-preview /usr/bin/vortafen-preview --version 2>&1); then
    echo "ran to its end without binfmt_misc: $out"; return 1; fi
  grep -q "cannot start $private/vortafen-preview-render" <<<"$out" || { echo "$out"; return 1; }
}
check "the starter reaches the real program in the private folder" starter_hands_over
check "vortafen-preview --version" bash -c \
  '[ "$1" = "vortafen-preview '"$version"'" ] || { echo "said: $1"; exit 1; }' _ \
  "$(arm64_run vortafen-preview "$private/vortafen-preview-render" --version 2>&1)"
check "vortafen-preview renders the WAV to PNG frames" \
  arm64_run vortafen-preview "$private/vortafen-preview-render" -q "$work/input/tone.wav" --frames "$frames" -o "$work/arm64-frames"
same_frames() {
  local a=$work/out/amd64-frames b=$work/arm64-frames
  [ "$(ls "$a" | wc -l)" -eq "$frames" ] || { echo "amd64: $(ls "$a" | wc -l) frames, not $frames"; return 1; }
  diff <(cd "$a" && sha256sum ./*) <(cd "$b" && sha256sum ./*)
}
check "the arm64 frames are the amd64 package's, byte for byte" same_frames
check "vortafen-preview renders the WAV to MP4" \
  arm64_run vortafen-preview "$private/vortafen-preview-render" -q "$work/input/tone.wav" -o "$work/tone.mp4"
check "the MP4 holds 640x400 video" bash -c \
  "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 '$work/tone.mp4' | grep -qx '640,400'"
check "gst-inspect-1.0 finds the element in the system's plug-in folder" bash -c \
  '[ -n "$1" ] && grep -Eq "^  Version +'"$version"'\$" <<<"$1" &&
   grep -q "/usr/lib/aarch64-linux-gnu/gstreamer-1.0/libgstvortafen.so" <<<"$1" || { echo "$1"; exit 1; }' _ \
  "$(arm64_run gst-inspect-1.0 /usr/bin/gst-inspect-1.0 vortafen 2>&1)"
[ "$failures" -eq 0 ]
