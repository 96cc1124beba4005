#!/usr/bin/env bash
# reproducible.sh TREE SUMS [PART...]: a second build of the release from a
# copy of TREE's files, in another folder (another name and depth) and later,
# gives files with the checksums that SUMS (the first build's SHA256SUMS)
# lists. PART as make-release.sh takes them; default windows, the build that
# fits a test's time (deb adds a whole native build).
set -uo pipefail
tree=$(cd "$1" && pwd) sums=$(readlink -f "$2")
shift 2
parts=("$@")
[ ${#parts[@]} -gt 0 ] || parts=(windows)
[ -f "$sums" ] || { echo "FAIL: no $sums (make release writes it)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-again.XXXXXX")
trap 'rm -rf "$work"' EXIT
copy=$work/elsewhere/second-checkout
mkdir -p "$copy"
# The tree's own files, committed or not, and none of its builds.
(cd "$tree" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
  tar --null -T - -cf -) | tar -C "$copy" -xf - || { echo "FAIL: the tree could not be copied"; exit 1; }

# The time the first build stamped its files with (the commit's, when it
# ran): read back from its zip, so that a commit made since changes nothing;
# where only packages were made (make packages), from a package, whose files
# are stamped no later than that time and the copied sources all later.
zip=$(awk '$2 ~ /windows-x86\.zip$/ { print $2 }' "$sums")
deb=$(awk '$2 ~ /\.deb$/ { print $2; exit }' "$sums")
if [ -n "$zip" ]; then
  epoch=$(python3 -c 'import calendar, sys, zipfile
print(calendar.timegm(zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time + (0, 0, 0)))' "$(dirname "$sums")/$zip") ||
    { echo "FAIL: no time stamp in $zip"; exit 1; }
elif [ -n "$deb" ]; then
  epoch=$(dpkg-deb --fsys-tarfile "$(dirname "$sums")/$deb" |
    python3 -c 'import sys, tarfile; print(max(m.mtime for m in tarfile.open(fileobj=sys.stdin.buffer, mode="r|")))') ||
    { echo "FAIL: no time stamp in $deb"; exit 1; }
else
  echo "FAIL: $sums lists neither the zip nor a package"; exit 1
fi
(cd "$copy" && SOURCE_DATE_EPOCH=$epoch release/make-release.sh --out "$work/out" "${parts[@]}") ||
  { echo "FAIL: the second build failed"; exit 1; }

failures=0
while IFS= read -r name; do
  want=$(awk -v n="$name" '$2 == n { print $1 }' "$sums")
  got=$(sha256sum "$work/out/$name" | cut -d' ' -f1)
  if [ -z "$want" ]; then echo "FAIL: $name is not in $sums"; failures=$((failures + 1))
  elif [ "$got" != "$want" ]; then echo "FAIL: $name differs between the two builds"; failures=$((failures + 1))
  else echo "ok: $name is the same bytes ($got)"; fi
done < <(cd "$work/out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | sort)
[ "$failures" -eq 0 ]
