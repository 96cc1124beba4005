#!/usr/bin/env bash
# A deliverable against the oldest Windows it claims to run on:
#   - every function in its import table is on the allow-list, a file of
#     lines "DLL function reason" that also names that Windows version
#     ("windows MAJOR.MINOR name"); imports by ordinal and delay imports are
#     refused;
#   - the OS and subsystem versions in its PE header are no higher than that
#     version's, so that the loader of that Windows accepts the file.
# A new import fails here until someone has checked that the named Windows
# exports it and added it with a reason.
#   check-pe-imports.sh OBJDUMP PE-FILE ALLOW-LIST
set -euo pipefail
objdump=$1 pe=$2 allow=$3
dump=$("$objdump" -p "$pe")
fail=0
say() { echo "$*" >&2; fail=1; }

read -r floor floorName < <(sed -n 's/^windows[[:space:]]\+\([0-9]\+\.[0-9]\+\)[[:space:]]*\(.*\)$/\1 \2/p' "$allow")
[ -n "${floor:-}" ] || { echo "$allow names no Windows version (a line 'windows MAJOR.MINOR name')" >&2; exit 2; }

# "dll function" pairs, DLL names in lower case as the loader compares them.
allowed=$(grep -v '^[[:space:]]*\(#\|$\|windows[[:space:]]\)' "$allow" |
  awk '{ if (NF < 3) { print "NO-REASON " $0; next } print tolower($1), $2 }' | sort)
if grep -q '^NO-REASON' <<<"$allowed"; then
  say "allow-list entries without a reason: $(sed -n 's/^NO-REASON //p' <<<"$allowed" | tr '\n' ';')"
fi

# objdump lists each module as "DLL Name: X", then one row per import:
# "<vma> <hint> <name>"; a row without a name is an import by ordinal.
imported=$(awk '
  /^[[:space:]]*DLL Name:/ { dll = tolower($3); inTable = 1; next }
  inTable && /^[[:space:]]*vma:/ { next }
  inTable && NF == 0 { inTable = 0; next }
  inTable && NF >= 3 && $2 ~ /^[0-9]+$/ { print dll, $3; next }
  inTable { print dll, "ORDINAL:" $0 }' <<<"$dump" | sort)
[ -n "$imported" ] || say "no imports found in $pe: objdump's format changed?"

unlisted=$(comm -23 <(echo "$imported") <(echo "$allowed" | grep -v '^NO-REASON' || true))
[ -z "$unlisted" ] || say "imports not on $allow (check that $floorName exports them, then add them with a reason):
$unlisted"
stale=$(comm -13 <(echo "$imported") <(echo "$allowed" | grep -v '^NO-REASON' || true))
[ -z "$stale" ] || echo "note: on the allow-list but no longer imported: $(tr '\n' ';' <<<"$stale")" >&2

delay=$(sed -n 's/^Entry d[[:space:]]*\([0-9a-fA-F]*\).*Delay Import Directory.*/\1/p' <<<"$dump")
[ "$delay" = 00000000 ] || say "delay-import directory at '$delay', expected none"

field() { sed -n "s/^$1[[:space:]]\+\([0-9]\+\).*/\1/p" <<<"$dump" | head -n1; }
atMost() {  # atMost LABEL MAJOR MINOR: MAJOR.MINOR <= floor
  local major=$2 minor=$3
  if [ -z "$major" ] || [ -z "$minor" ]; then say "$1 version not found"; return; fi
  if (( major > ${floor%.*} || (major == ${floor%.*} && minor > ${floor#*.}) )); then
    say "$1 version $major.$minor is newer than $floorName ($floor)"
  fi
}
atMost OS "$(field MajorOSystemVersion)" "$(field MinorOSystemVersion)"
atMost subsystem "$(field MajorSubsystemVersion)" "$(field MinorSubsystemVersion)"

[ $fail = 0 ] && echo "$(basename "$pe"): $(wc -l <<<"$imported") imports, all on the allow-list; OS $(field MajorOSystemVersion).$(field MinorOSystemVersion), subsystem $(field MajorSubsystemVersion).$(field MinorSubsystemVersion), at most $floorName ($floor)"
exit $fail
