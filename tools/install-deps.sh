#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, idempotently.
# When everything is present it only asks dpkg and returns within a second or two.
set -euo pipefail

packages=(
  cmake ninja-build make g++ pkg-config
  g++-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xdotool x11-utils liblnk-utils imagemagick
  ffmpeg libsndfile1-dev libpng-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-plugins-ugly gstreamer1.0-libav
  gstreamer1.0-x gstreamer1.0-alsa gstreamer1.0-pulseaudio
  libgtk-3-dev pulseaudio pulseaudio-utils evilwm
  emscripten node-acorn chromium nodejs
  g++-aarch64-linux-gnu qemu-user
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev
  qemu-system-x86 debootstrap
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

if [ "$need_arch" -eq 1 ] || [ "${#missing[@]}" -gt 0 ]; then
  if [ "$need_arch" -eq 1 ]; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  echo "installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The web tests drive Debian's chromium with playwright-core from npm, at the
# version tests/web/package-lock.json pins; it never downloads a browser.
web_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
locked=$(node -p "require('$web_tests/package-lock.json').packages['node_modules/playwright-core'].version")
present=$(node -p "try { require('$web_tests/node_modules/playwright-core/package.json').version } catch { '' }")
if [ "$locked" != "$present" ]; then
  echo "installing: playwright-core $locked (npm ci in tests/web)" >&2
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error >/dev/null
fi
