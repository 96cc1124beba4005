#!/usr/bin/env bash
# make-release.sh [--out DIR] [PART...]: the release files of this tree, in
# DIR (default dist/release/), then SHA256SUMS over what DIR holds.
#   windows  vortafen-VERSION-windows-x86.zip: the DLL, setup.exe, LICENSE and
#            README.txt (both with CRLF line ends)
#   deb      vortafen_VERSION_ARCH.deb: the tools, the element, the effect,
#            man pages, desktop entry and icon
#   web      vortafen-web-VERSION.tar.gz: the page, ready for a static server
# Without PART, all three. Every file is the same bytes for the same commit,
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

deb() {
  cmake --preset release >/dev/null
  cmake --build --preset release >/dev/null
  local stage=$work/deb arch
  arch=$(dpkg --print-architecture)
  DESTDIR=$stage cmake --install build/release --strip >/dev/null
  local doc=$stage/usr/share/doc/vortafen
  mkdir -p "$doc"
  {
    printf 'Vortafen, an audio visualizer, by The Vortafen developers\n'
    printf '<vortafen@vortafen.example>, https://vortafen.example/\n\n'
    cat LICENSE
  } >"$doc/copyright"
  {
    printf 'vortafen (%s) unstable; urgency=medium\n\n  * Release %s.\n\n' "$version" "$version"
    printf ' -- The Vortafen developers <vortafen@vortafen.example>  %s\n' \
      "$(date -u -d "@$SOURCE_DATE_EPOCH" -R)"
  } | gzip -9n >"$doc/changelog.gz"
  find "$stage/usr/share/man" -type f -name '*.1' -exec gzip -9n {} +
  # Modes as Debian's policy has them, whatever the umask of the checkout.
  find "$stage" -type d -exec chmod 0755 {} +
  find "$stage" -type f -exec chmod 0644 {} +
  chmod 0755 "$stage/usr/bin/"* "$stage"/usr/lib/*/vortafen/vortafen-preview-render

  # Depends from the binaries' own needs, as dpkg-shlibdeps reads them (it
  # wants a debian/control to stand in).
  mkdir -p "$work/shlibs/debian"
  printf 'Source: vortafen\n\nPackage: vortafen\nArchitecture: any\n' >"$work/shlibs/debian/control"
  local binaries depends
  mapfile -t binaries < <(find "$stage" -type f \( -perm -0100 -o -name '*.so' \) | sort)
  depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O --ignore-missing-info "${binaries[@]}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
  [ -n "$depends" ] || { say "dpkg-shlibdeps found no dependencies"; exit 1; }

  mkdir -p "$stage/DEBIAN"
  (cd "$stage" && find usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
  sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@DEPENDS@/$depends/" \
    -e "s/@SIZE@/$(du -sk --apparent-size "$stage/usr" | cut -f1)/" release/deb/control >"$stage/DEBIAN/control"
  chmod 0644 "$stage/DEBIAN/"*
  find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  local deb=$out/vortafen_${version}_$arch.deb
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
  say "wrote $deb"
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
    windows | deb | web) "$part" ;;
    *) say "unknown part $part (windows, deb, web)"; exit 2 ;;
  esac
done
(cd "$out" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%f\n' | sort | xargs sha256sum >SHA256SUMS)
say "wrote $out/SHA256SUMS"
