#!/usr/bin/env bash
# zip-holds-tested.sh ZIP WIN32_BIN LICENSE: the Windows zip holds exactly
# the DLL and setup.exe that the Windows tests ran (byte for byte), the
# licence and a README.txt that says where each goes, both with Windows line
# ends.
set -uo pipefail
zip=$1 bin=$2 license=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ -f "$zip" ] || { echo "FAIL: no $zip (make release writes it)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-zip.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work" ||
  { echo "FAIL: $zip does not unpack"; exit 1; }

members=$(cd "$work" && find . -type f -printf '%P\n' | sort | tr '\n' ' ')
[ "$members" = "LICENSE README.txt setup.exe vortafen.dll " ] || fail "members are: $members"
for file in vortafen.dll setup.exe; do
  cmp -s "$work/$file" "$bin/$file" || fail "$file differs from $bin/$file, the one the Windows tests ran"
done
# Both texts have Windows line ends, every line of them.
for text in LICENSE README.txt; do
  [ -f "$work/$text" ] || continue
  lines=$(wc -l <"$work/$text")
  crlf=$(grep -c $'\r$' "$work/$text")
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
tr -d '\r' <"$work/LICENSE" | cmp -s - "$license" || fail "LICENSE differs from the tree's (but for its line ends)"
readme=$work/README.txt
if [ -f "$readme" ]; then
  grep -q '"plugins" folder' "$readme" || fail "README.txt does not say the DLL goes into the plugins folder"
  grep -q 'run it from there' "$readme" || fail "README.txt does not say setup.exe is run from the host's folder"
fi
[ "$failures" -eq 0 ] && echo "ok: the zip holds the tested DLL and setup.exe, LICENSE and README.txt"
[ "$failures" -eq 0 ]
