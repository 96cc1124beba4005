#!/usr/bin/env bash
# Reads what RegisterFileType writes back with Wine's own reg.exe, a reader
# independent of the test programs: each check is the whole tree under
# ".zun" and "quorvantide.file", as "reg query /s" lists it.
#
#   reg_query.sh <run_setup_routine.exe> <scratch folder>
#
# Runs in the test prefix (WINEPREFIX from CTest), under the same resource
# lock as every other test that registers ".zun"; deletes both keys before
# and after.
set -euo pipefail
runner=$1
scratch=$2
: "${WINEPREFIX:?WINEPREFIX must name the test prefix}"

classes='HKLM\Software\CLASSES'
drive_link=""
failures=0

source "$(dirname "$0")/wine_helpers.sh"

delete_registration() {
    quiet_wine reg delete "$classes\\.zun" /f >/dev/null 2>&1 || true
    quiet_wine reg delete "$classes\\quorvantide.file" /f >/dev/null 2>&1 || true
}

cleanup() {
    delete_registration
    [ -n "$drive_link" ] && rm -f "$drive_link"
    rm -rf "$scratch"
}
trap cleanup EXIT

# The tree under one key, without reg.exe's carriage returns and blank lines;
# "absent" when the key is not there.
tree() {
    local listing
    if listing=$(quiet_wine reg query "$classes\\$1" /s 2>/dev/null); then
        printf '%s\n' "$listing" | tr -d '\r' | sed '/^$/d'
    else
        echo absent
    fi
}

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "FAIL: $what" >&2
        diff <(echo "$expected") <(echo "$actual") >&2 || true
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

expected_extension() {
    printf '%s\n' 'HKEY_LOCAL_MACHINE\Software\CLASSES\.zun' \
        '    (Default)    REG_SZ    quorvantide.file'
}

# The class as RegisterFileType leaves it for the install folder $1: the
# program path unquoted, only "%1" in quotes, and no value on "Shell" or on
# the verb key.
expected_class() {
    local folder=$1 key='HKEY_LOCAL_MACHINE\Software\CLASSES\quorvantide.file'
    printf '%s\n' "$key" \
        '    (Default)    REG_SZ    quorvantide.file' \
        "$key\\DefaultIcon" \
        "    (Default)    REG_SZ    $folder\\quorvantide.exe,0" \
        "$key\\Shell" \
        "$key\\Shell\\Open My File" \
        "$key\\Shell\\Open My File\\Command" \
        "    (Default)    REG_SZ    $folder\\quorvantide.exe \"%1\""
}

register_from() {
    quiet_wine "$runner" register "$1" >/dev/null 2>&1 || {
        echo "FAIL: run_setup_routine register $1" >&2
        failures=$((failures + 1))
    }
}

rm -rf "$scratch"
mkdir -p "$scratch/Quorvantide Folder With Blanks" "$scratch/another folder" "$scratch/drive root"
delete_registration

# A folder with blanks in its path.
first=$(windows_path "$scratch/Quorvantide Folder With Blanks")
register_from "$first"
check "extension key" "$(expected_extension)" "$(tree .zun)"
check "class from a folder with blanks" "$(expected_class "$first")" "$(tree quorvantide.file)"

# A second run from another folder finds ".zun" and leaves the first paths.
register_from "$(windows_path "$scratch/another folder")"
check "extension key after a second run" "$(expected_extension)" "$(tree .zun)"
check "class after a second run" "$(expected_class "$first")" "$(tree quorvantide.file)"

# An install folder at a drive root: a spare drive letter mapped to a folder
# of ours, so that nothing touches a real drive. Joined without
# normalisation, the paths get two backslashes after the drive.
delete_registration
if ! map_spare_drive "$scratch/drive root"; then
    echo "FAIL: no spare drive letter to map" >&2
    failures=$((failures + 1))
else
    root="$(basename "$drive_link" | tr a-z A-Z)\\"
    register_from "$root"
    check "extension key from a drive root" "$(expected_extension)" "$(tree .zun)"
    # "Q:\" followed by "\quorvantide.exe...": two backslashes.
    check "class from a drive root" "$(expected_class "$root")" "$(tree quorvantide.file)"
fi

# ".zun" registered by another program: nothing at all is written.
delete_registration
quiet_wine reg add "$classes\\.zun" /ve /d otherplayer.document /f >/dev/null 2>&1
register_from "$first"
check "foreign extension key left alone" \
    "$(printf '%s\n' 'HKEY_LOCAL_MACHINE\Software\CLASSES\.zun' '    (Default)    REG_SZ    otherplayer.document')" \
    "$(tree .zun)"
check "no class under a foreign extension" "absent" "$(tree quorvantide.file)"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
