#!/usr/bin/env bash
# build-debs.sh SUITE OUT: the binary packages of debian/ for one Debian
# release (bookworm, trixie), built with dpkg-buildpackage in a clean
# minimal system of that release with nothing but build-essential and the
# Build-Depends (release/chroot.sh), then checked there by that release's
# lintian, which must report no error and no warning. Writes OUT/*.deb.
#
# The build runs in /build/vortafen-VERSION whoever builds it, wherever, and
# from a copy of the tree's own files (committed or not, no build folder), so
# that two builds of a commit give the same bytes; SOURCE_DATE_EPOCH is
# passed on when set.
set -euo pipefail
tree=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:?usage: build-debs.sh SUITE OUT} out=${2:?usage: build-debs.sh SUITE OUT}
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
"$tree/release/chroot.sh" run "$suite" build --bind "$work/build:/build" -- \
  bash -c "cd /build/vortafen-$version && export ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} \
    DEB_BUILD_OPTIONS='noddebs parallel=$(nproc)' && dpkg-buildpackage -b -uc -us" \
  >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; say "the $suite build failed"; exit 1; }
say "built for $suite in $((SECONDS - started)) s"

mapfile -t debs < <(cd "$work/build" && ls ./*.deb)
[ ${#debs[@]} -gt 0 ] || { say "the $suite build made no package"; exit 1; }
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
