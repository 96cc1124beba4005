#!/usr/bin/env bash
# installed-package.sh SUITE PACKAGES VERSION: the binary packages in folder
# PACKAGES (built for Debian release SUITE) installed and used in a fresh
# minimal system of that release (release/chroot.sh: the base system alone,
# thrown away afterwards), never on the machine that runs the tests. What
# happens there: on-minimal-system.sh.
set -uo pipefail
tree=$(cd "$(dirname "$0")/../.." && pwd)
suite=$1 packages=$(readlink -f "$2") version=$3
ls "$packages"/*.deb >/dev/null 2>&1 || { echo "FAIL: no package in $packages (make release builds them)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-installed.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The sounds are made here, where ffmpeg is: the minimal system has none
# until the test installs its own tools.
ffmpeg -v error -f lavfi -i "sine=frequency=330:duration=2" -ac 2 "$work/tone.wav" &&
  ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=2" -ac 2 "$work/short.wav" ||
  { echo "FAIL: no sound files"; exit 1; }
"$tree/release/chroot.sh" run "$suite" base --bind "$packages:/packages" --bind "$work:/input" \
  --bind "$tree/tests:/tests" -- bash /tests/release/on-minimal-system.sh "$version"
