# Shell helpers for the setup script tests; sourced, not run.
source "$(dirname "${BASH_SOURCE[0]}")/../support/time-factor.sh"

# stdin from /dev/null: a wine service process must not hold our pipes.
quiet_wine() { scaled_timeout 120 wine "$@" </dev/null; }
windows_path() { quiet_wine winepath -w "$1" 2>/dev/null | tr -d '\r'; }

# Maps the first spare drive letter of the prefix to folder $1, so that an
# install folder at a drive root touches no real drive. Sets drive_link to the
# link made (empty when every letter is taken); the caller removes it.
map_spare_drive() {
    drive_link=""
    local letter
    for letter in q r s t u v w x y; do
        if ln -s "$1" "$WINEPREFIX/dosdevices/$letter:" 2>/dev/null; then
            drive_link="$WINEPREFIX/dosdevices/$letter:"
            return 0
        fi
    done
    return 1
}
