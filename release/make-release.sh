#!/usr/bin/env bash
# make-release.sh [--out DIR] [PART...]: the release files of this tree, in
# DIR (default dist/release/), then SHA256SUMS over what DIR holds.
#   windows  vortafen-VERSION-windows-x86.zip: the DLL, setup.exe, LICENSE and
#            README.txt (both with CRLF line ends)
#   deb      debian12-amd64/ and debian13-amd64/: vortafen_VERSION_amd64.deb
#            (the tools, man pages, desktop entry) and
#            gstreamer1.0-vortafen_VERSION_amd64.deb (the element and the
#            effect), built from debian/ for Debian 12 and for Debian 13
#   deb-arm64
#            debian12-arm64/ and debian13-arm64/: the same two packages for
#            64-bit ARM, cross-built (release/build-debs.sh)
#   debian12-amd64, debian13-amd64, debian12-arm64, debian13-arm64
#            one of those folders alone
#   web      vortafen-web-VERSION.tar.gz: the page, ready for a static server
# Without PART, windows, deb and web (`make packages` adds deb-arm64). Every file is the same bytes for the same commit,
# whoever builds it, wherever, whenever: archive members are sorted, owned by
# root and stamped SOURCE_DATE_EPOCH (the commit's time unless set), and the
# binaries hold no path of the build machine.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
cd "$tree"
out=$tree/dist/release
if [ "${1:-}" = --out ]; then out=$2; shift 2; fi
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(windows deb web)

say() { echo "release: $*" >&2; }
# The Debian releases packaged, by code name; each one's folder is named for
# its number.
deb_suites=(bookworm trixie)
folder_of() { case $1 in bookworm) echo "debian12-$2" ;; trixie) echo "debian13-$2" ;; esac; }
# The packages are built in chroots, which only root can make.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
version=$(sed -n 's/^project(vortafen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { say "no version in CMakeLists.txt"; exit 1; }
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { say "not a git checkout: set SOURCE_DATE_EPOCH"; exit 1; }
fi
# The zip format keeps time to two seconds: every file gets the even second,
# so that the time read back from the zip rebuilds every file alike.
SOURCE_DATE_EPOCH=$((SOURCE_DATE_EPOCH / 2 * 2))
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
# ccache's base_dir hands the compiler relative file names, which
# -ffile-prefix-map cannot map, so debug information (and the build ID taken
# over it) would name the folder the build ran in.
unset CCACHE_BASEDIR
umask 022
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

# A tar.gz of folder $2's contents under the top folder $3, as reproducible
# as the rest.
reproducible_tar() {
  tar -C "$2" --sort=name --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    --mode=u+rw,go=rX,a-s --format=gnu --transform="s,^\.,$3," -cf - . | gzip -9n >"$1"
}

windows() {
  cmake --preset win32 >/dev/null
  cmake --build --preset win32 --target vortafen setup >/dev/null
  # Both texts with Windows line ends: Notepad before Windows 10 shows LF-only text as one line.
  sed -e "s/@VERSION@/$version/" release/windows/README.txt | sed -e 's/$/\r/' >"$work/README.txt"
  sed -e 's/$/\r/' LICENSE >"$work/LICENSE"
  local zip=$out/vortafen-$version-windows-x86.zip
  python3 release/zip.py "$zip" "$SOURCE_DATE_EPOCH" LICENSE="$work/LICENSE" README.txt="$work/README.txt" \
    setup.exe=build/win32/bin/setup.exe vortafen.dll=build/win32/bin/vortafen.dll
  say "wrote $zip"
}

# The Debian packages of debian/ for each release, each built in a clean
# minimal system of its release (release/build-debs.sh) into a folder of its
# own: the same names, built against each release's libraries.
deb_target() {  # suite arch
  local started=$SECONDS
  rm -f "$out"/*.deb  # the single package of older releases
  "${as_root[@]}" env SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" release/build-debs.sh "$1" "$out/$(folder_of "$1" "$2")" "$2"
  say "$(folder_of "$1" "$2"): $((SECONDS - started)) s"
}
deb() {
  local suite
  for suite in "${deb_suites[@]}"; do deb_target "$suite" amd64; done
}
deb-arm64() {
  local suite
  for suite in "${deb_suites[@]}"; do deb_target "$suite" arm64; done
}

web() {
  cmake --preset web >/dev/null
  cmake --build --preset web >/dev/null
  local page=$work/web
  cp -r out/web "$page"
  local tarball=$out/vortafen-web-$version.tar.gz
  reproducible_tar "$tarball" "$page" "vortafen-web-$version"
  say "wrote $tarball"
}

for part in "${parts[@]}"; do
  case $part in
    windows | deb | deb-arm64 | web) "$part" ;;
    debian12-amd64) deb_target bookworm amd64 ;;
    debian13-amd64) deb_target trixie amd64 ;;
    debian12-arm64) deb_target bookworm arm64 ;;
    debian13-arm64) deb_target trixie arm64 ;;
    *) say "unknown part $part (windows, deb, deb-arm64, debian1[23]-{amd64,arm64}, web)"; exit 2 ;;
  esac
done
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort | xargs sha256sum >SHA256SUMS)
say "wrote $out/SHA256SUMS"
