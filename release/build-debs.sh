#!/usr/bin/env bash
# build-debs.sh SUITE OUT [ARCH]: the binary packages of debian/ for one
# Debian release (bookworm, trixie) and architecture (amd64, the default, or
# arm64), built with dpkg-buildpackage in a clean minimal system of that
# release with nothing but build-essential and the Build-Depends
# (release/chroot.sh), then checked there by that release's lintian, which
# must report no error and no warning. Writes OUT/*.deb.
#
# arm64 is a cross build on this amd64 machine (dpkg-buildpackage -a arm64)
# in the release's cross-arm64 system: the compilers and the tools that run
# at build time are amd64 ones, the libraries linked arm64 ones.
#
# The build runs in /build/vortafen-VERSION whoever builds it, wherever, and
# from a copy of the tree's own files (committed or not, no build folder), so
# that two builds of a commit give the same bytes; SOURCE_DATE_EPOCH is
# passed on when set.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:?usage: build-debs.sh SUITE OUT [ARCH]} out=${2:?usage: build-debs.sh SUITE OUT [ARCH]} arch=${3:-amd64}
case $arch in
  amd64) kind=build build_args=(-b -uc -us) profiles= ;;
  # The cross profile is what a cross build is expected to name; nocheck
  # because nothing built for arm64 can run here by itself.
  arm64) kind=cross-arm64 build_args=(-a arm64 -b -uc -us) profiles='cross nocheck' ;;
  *) echo "build-debs: no architecture $arch (amd64, arm64)" >&2; exit 2 ;;
esac
say() { echo "build-debs: $*" >&2; }
version=$(dpkg-parsechangelog -l "$tree/debian/changelog" -S Version)

work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-debs.XXXXXX")
trap 'rm -rf "$work"' EXIT
source=$work/build/vortafen-$version
mkdir -p "$source" "$work/out"
if git -C "$tree" rev-parse --git-dir >/dev/null 2>&1; then
  (cd "$tree" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) |
    tar -C "$source" -xf -
else  # a copy of the files alone (tests/release/reproducible.sh makes one)
  tar -C "$tree" --exclude=./build --exclude=./dist --exclude=./out --exclude=./.git -cf - . | tar -C "$source" -xf -
fi

started=$SECONDS
# noddebs: the -dbgsym packages are not shipped. The parallel build takes
# what the machine has.
"$tree/release/chroot.sh" run "$suite" "$kind" --bind "$work/build:/build" -- \
  bash -c "cd /build/vortafen-$version && export ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} \
    DEB_BUILD_OPTIONS='noddebs ${profiles:+nocheck }parallel=$(nproc)' ${profiles:+DEB_BUILD_PROFILES='$profiles'} \
    && dpkg-buildpackage ${build_args[*]}" \
  >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; say "the $suite $arch build failed"; exit 1; }
say "built for $suite $arch in $((SECONDS - started)) s"

mapfile -t debs < <(cd "$work/build" && ls ./*.deb)
[ ${#debs[@]} -gt 0 ] || { say "the $suite $arch build made no package"; exit 1; }
for deb in "${debs[@]}"; do
  [ "$(dpkg-deb -f "$work/build/$deb" Architecture)" = "$arch" ] ||
    { say "$deb is not for $arch"; exit 1; }
done
cp "$work/build/"*.deb "$work/out/"

# The release's own lintian, in a minimal system of it beside the packages.
started=$SECONDS
"$tree/release/chroot.sh" run "$suite" lint --bind "$work/out:/packages" -- \
  bash -c 'cd /packages && lintian --fail-on error,warning ./*.deb' \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; say "lintian ($suite) reports errors or warnings"; exit 1; }
say "lintian ($suite): no error, no warning ($((SECONDS - started)) s)"

mkdir -p "$out"
rm -f "$out"/*.deb
cp "$work/out/"*.deb "$out/"
for deb in "$work/out/"*.deb; do say "wrote $out/$(basename "$deb")"; done
