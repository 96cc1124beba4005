#!/usr/bin/env bash
# install-deps.sh [GROUP...]: installs what the named groups need on a Debian
# machine, from its own apt sources, idempotently. Without a group, all of
# them (what `make test` needs). When everything is present it only asks dpkg
# and returns within a second or two.
#   demo      make demo: a compiler, CMake, Ninja, FFmpeg's, libsndfile's and
#             libpng's development files
#   hosts     the element, the live window, the native tests and benchmarks,
#             and what those tests start (GStreamer, GTK, Xvfb, PulseAudio,
#             PipeWire with WirePlumber and its PulseAudio service, stress-ng)
#   win32     the Windows build (mingw-w64) and Wine
#   vm        the emulated machine that runs the Windows tests
#   sanitize  clang with its sanitizer and fuzzer runtimes
#   web       emscripten, Chromium and the browser tests' playwright-core
#   aarch64   the cross compiler and qemu-aarch64
#   release   make release and make packages: packaging tools and
#             mmdebstrap, which makes the minimal Debian systems the packages
#             are built and tried in; qemu-user runs the arm64 packages
set -euo pipefail

declare -A group=(
  [demo]="cmake ninja-build make g++ pkg-config libavformat-dev libavcodec-dev libavutil-dev
          libswresample-dev libswscale-dev libsndfile1-dev libpng-dev"
  [hosts]="googletest libgtest-dev libbenchmark-dev
           libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
           gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
           gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x gstreamer1.0-alsa
           gstreamer1.0-pulseaudio libgtk-3-dev pulseaudio pulseaudio-utils evilwm
           xvfb xdotool x11-utils imagemagick ffmpeg libxfixes-dev dbus-daemon python3-gi
           weston pipewire pipewire-pulse wireplumber stress-ng"
  [win32]="g++-mingw-w64-i686 mingw-w64-i686-dev wine wine32:i386 liblnk-utils"
  [vm]="qemu-system-x86 debootstrap"
  [sanitize]="clang libclang-rt-14-dev"
  [web]="emscripten node-acorn chromium nodejs"
  [aarch64]="g++-aarch64-linux-gnu qemu-user"
  [release]="dpkg-dev python3 mmdebstrap ffmpeg qemu-user"
)
order=(demo hosts win32 vm sanitize web aarch64 release)

wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || wanted=("${order[@]}")
packages=()
for name in "${wanted[@]}"; do
  [ -n "${group[$name]+set}" ] || { echo "install-deps: no group $name (${order[*]})" >&2; exit 2; }
  # shellcheck disable=SC2206
  packages+=(${group[$name]})
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

need_arch=0
case " ${packages[*]} " in
  *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || need_arch=1 ;;
esac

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
case " ${wanted[*]} " in
  *" web "*)
    web_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
    locked=$(node -p "require('$web_tests/package-lock.json').packages['node_modules/playwright-core'].version")
    present=$(node -p "try { require('$web_tests/node_modules/playwright-core/package.json').version } catch { '' }")
    if [ "$locked" != "$present" ]; then
      echo "installing: playwright-core $locked (npm ci in tests/web)" >&2
      PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$web_tests" --no-audit --no-fund --loglevel=error >/dev/null
    fi
    ;;
esac
