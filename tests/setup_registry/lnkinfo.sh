#!/usr/bin/env bash
# Reads the shortcuts that CreateShortcuts saves with lnkinfo (liblnk-utils),
# a parser independent of Wine's shell, running natively on the files.
#
#   lnkinfo.sh <run_setup_routine.exe> <scratch folder>
#
# The runner points the current user's "Programs" at a folder of ours for
# each call and puts the old value back; CTest runs this under the same
# resource lock as every other test that changes "Programs".
set -euo pipefail
runner=$1
scratch=$2
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"

drive_link=""
failures=0

source "$(dirname "$0")/wine_helpers.sh"

cleanup() {
    [ -n "$drive_link" ] && rm -f "$drive_link"
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        fail "$what"
        diff <(echo "$expected") <(echo "$actual") >&2 || true
    else
        echo "ok: $what"
    fi
}

# The three fields that setup sets, as lnkinfo reports them.
link_fields() {
    lnkinfo "$1" 2>/dev/null |
        sed -n -E 's/^[[:space:]]*(Local path|Description|Working directory)[[:space:]]*: (.*)$/\1: \2/p'
}

expected_fields() {
    printf '%s\n' "Local path: $1" "Description: $2" "Working directory: $3"
}

# The four rows of the group, in order: link file, description, target.
rows=(
    "quorvantide.lnk|quorvantide|quorvantide.exe"
    "plugins.lnk|plugins|plugins"
    "movies.lnk|movies|movies"
    "help.lnk|help|help.html"
)

# Runs CreateShortcuts; $1 programs folder (Unix), $2 install folder (Windows
# path); prints the runner's exit code.
run_shortcuts() {
    local code=0
    quiet_wine "$runner" shortcuts "$(windows_path "$1")" "$2" >/dev/null 2>&1 || code=$?
    echo "$code"
}

# Every shortcut of the group in $1 points at $2\<target> and works in $3,
# and the group holds nothing else.
check_group() {
    local group=$1 folder=$2 working=$3 label=$4 row link description target
    for row in "${rows[@]}"; do
        IFS='|' read -r link description target <<<"$row"
        if [ -f "$group/$link" ]; then
            check "$label: $link" "$(expected_fields "$folder\\$target" "$description" "$working")" \
                "$(link_fields "$group/$link")"
        else
            fail "$label: $link missing"
        fi
    done
    check "$label: nothing else in the group" \
        "$(printf '%s\n' help.lnk movies.lnk plugins.lnk quorvantide.lnk)" "$(ls "$group")"
}

rm -rf "$scratch"
programs="$scratch/Start Menu Programs"
group="$programs/quorvantide"
mkdir -p "$programs" "$scratch/Install With Blanks" "$scratch/second install" "$scratch/drive root"

install=$(windows_path "$scratch/Install With Blanks")
check "first run succeeds" 0 "$(run_shortcuts "$programs" "$install")"
check_group "$group" "$install" "$install" "first run"

# The group folder is there now; a second run saves over every shortcut.
second=$(windows_path "$scratch/second install")
check "second run succeeds" 0 "$(run_shortcuts "$programs" "$second")"
check_group "$group" "$second" "$second" "second run"

# An install folder at a drive root, on a spare drive letter mapped to a
# folder of ours. Setup hands the shell "Q:\\quorvantide.exe"; the shell
# stores the target in its own full form, with one backslash.
if ! map_spare_drive "$scratch/drive root"; then
    fail "no spare drive letter to map"
else
    root="$(basename "$drive_link" | tr a-z A-Z)\\"
    rm -rf "$group"
    check "drive-root run succeeds" 0 "$(run_shortcuts "$programs" "$root")"
    check_group "$group" "${root%\\}" "$root" "drive root"
fi

# "Programs" names a folder that does not exist: false, and nothing made.
check "absent programs folder fails" 1 "$(run_shortcuts "$scratch/no such folder" "$install")"
[ ! -e "$scratch/no such folder" ] || fail "the absent programs folder was made"

# The first save fails (a folder is in the way of its file): false, and none
# of the others is tried.
rm -rf "$group"
mkdir -p "$group/quorvantide.lnk"
check "blocked first shortcut fails" 1 "$(run_shortcuts "$programs" "$install")"
check "blocked first shortcut: nothing saved" "quorvantide.lnk" "$(ls "$group")"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
