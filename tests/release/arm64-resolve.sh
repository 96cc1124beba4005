#!/usr/bin/env bash
# arm64-resolve.sh: the part of arm64-packages.sh that runs as root in a
# throw-away minimal amd64 system of the release, which has the arm64
# packages in /packages-arm64, the amd64 ones in /packages-amd64, the sound
# in /input and writes to /out:
#   - the amd64 packages installed by apt render /input/tone.wav to PNG
#     frames, /out/amd64-frames: what the arm64 ones must draw too;
#   - with arm64 added, apt resolves the arm64 packages and
#     gstreamer1.0-tools in a system that is arm64 alone and holds nothing
#     yet (an empty dpkg status), so every Depends must be found for arm64
#     in the release's archive; it downloads that set to /out/debs.
set -uo pipefail
source /tests/support/time-factor.sh
failures=0
check() {  # what, command...: the command must succeed
  local what=$1; shift
  if output=$("$@" 2>&1); then echo "ok: $what"; else
    echo "FAIL: $what"; printf '%s\n' "$output" | tail -n 15 | sed 's/^/    /'; failures=$((failures + 1)); fi
}
apt_get() { scaled_timeout 900 apt-get -q -y -o Dpkg::Use-Pty=0 "$@"; }

check "apt-get update" apt_get update
check "apt install the amd64 packages" apt_get install --no-install-recommends /packages-amd64/*.deb
check "the amd64 vortafen-preview renders PNG frames" \
  vortafen-preview -q /input/tone.wav --frames "$FRAMES" -o /out/amd64-frames

dpkg --add-architecture arm64
check "apt-get update with arm64" apt_get update
# Only arm64: an arch-all package is taken as it is, an amd64 one never.
mkdir -p /tmp/arm64-state /out/debs/partial
: >/tmp/arm64-state/status
arm64_apt=(-o APT::Architecture=arm64 -o APT::Architectures::=arm64 -o Dir::State::status=/tmp/arm64-state/status
  -o Dir::Cache::archives=/out/debs --no-install-recommends)
check "the arm64 packages' Depends resolve in the arm64 archive" \
  bash -c 'apt-get -s install "$@" >/out/resolved.txt && grep -q "^Inst vortafen " /out/resolved.txt' _ \
  "${arm64_apt[@]}" /packages-arm64/*.deb gstreamer1.0-tools
check "download what they resolve to" apt_get install -d "${arm64_apt[@]}" /packages-arm64/*.deb gstreamer1.0-tools
only_arm64_or_all() {
  local debs=(/out/debs/*.deb) foreign
  [ -e "${debs[0]}" ] || { echo "nothing was downloaded"; return 1; }
  foreign=$(for d in "${debs[@]}"; do dpkg-deb -f "$d" Architecture; done | sort -u | grep -vx -e arm64 -e all)
  [ -z "$foreign" ] || { echo "downloaded for $foreign"; return 1; }
}
check "every package downloaded is for arm64 or for all" only_arm64_or_all
rm -rf /out/debs/partial /out/debs/lock
chmod -R a+rwX /out
[ "$failures" -eq 0 ]
