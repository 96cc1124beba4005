#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, idempotently.
# When everything is present it only asks dpkg and returns within a second or two.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  g++-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils liblnk-utils imagemagick
  ffmpeg libsndfile1-dev libfftw3-dev libpng-dev
  libavformat-dev libavcodec-dev libavutil-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

need_arch=0
dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1

missing=()
for p in "${packages[@]}"; do
  # dpkg-query answers for name:arch as well as for plain names
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done

if [ "$need_arch" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

if [ "$need_arch" -eq 1 ]; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
