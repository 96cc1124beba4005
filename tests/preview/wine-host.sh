#!/usr/bin/env bash
# The native tool with DLLs under Wine where it can go wrong: a DLL in a
# folder with non-ASCII characters loads (its path goes to the Windows host
# program over the pipe, in UTF-8); a DLL whose Initialize hangs gives way to
# SIGINT, SIGTERM and SIGHUP; a DLL whose frame never comes back ends the
# render after the time limit. Each failure is one line and exit status 1
# (128 + the signal's number for a signal), with no output and no Windows
# host program left.
set -euo pipefail
tool=$1 dll=$2 wine_host=$3 hang_init=$4 hang_frame=$5 work=$6
source "$(dirname "$0")/../support/time-factor.sh"

if [ ! -x "$tool" ]; then
  echo "needs the native build's preview tool at $tool: run \`make native\` first," \
       "or point VORTAFEN_NATIVE_BUILD_DIR at a native build" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/日本語 ünï"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Whether a process still runs with this text in its command line; the DLLs
# are copied under names no other test uses, so only ours can match.
still_running() { ps -eo args= | grep -F -- "$1" | grep -v grep >/dev/null; }
gone() { ! still_running "$1"; }

# The render's one line, its status and what it left.
expect_failure() {
  local what=$1 status=$2 expected=$3 err=$4 says=$5 marker=$6
  [ "$status" -eq "$expected" ] || fail "$what: exit status $status, not $expected"
  [ "$(wc -l <"$err")" -eq 1 ] && grep -q "^vortafen-preview: .*$says" "$err" ||
    fail "$what: expected one line saying \"$says\", got: $(cat "$err")"
  [ -z "$(ls -A "$work/out")" ] || fail "$what: left $(ls -A "$work/out")"
  # Wine takes a moment to take an ended process off the list.
  wait_until 10 gone "$marker" || fail "$what: the Windows host program still runs"
}

# A DLL in a folder named in Japanese and with accents.
cp "$dll" "$work/日本語 ünï/vortafen.dll"
if "$tool" --quiet --frames 3 --scale 1 --plugin "$work/日本語 ünï/vortafen.dll" --wine-host "$wine_host" \
     --out "$work/frames/" </dev/null >/dev/null 2>"$work/err"; then
  [ "$(ls "$work/frames" | wc -l)" -eq 3 ] || fail "non-ASCII path: expected 3 frames"
else
  fail "non-ASCII path: $(cat "$work/err")"
fi
rm -rf "$work/frames"

mkdir -p "$work/out"
host_name=$(basename "$wine_host")
for signal in INT TERM HUP; do
  cp "$hang_init" "$work/hangs-in-initialize-$signal.dll"
  entered="$work/hangs-in-initialize-$signal.dll.entered"
  # A script's background command starts with SIGINT ignored, and the tool
  # keeps a signal its caller ignores; give it the default a terminal's has.
  env --default-signal=INT "$tool" --quiet --plugin "$work/hangs-in-initialize-$signal.dll" \
    --wine-host "$wine_host" --out "$work/out/x.mp4" </dev/null >/dev/null 2>"$work/err" &
  pid=$!
  # The tool installs its handlers before it starts the Windows host program,
  # and the DLL leaves a file beside itself when its Initialize has begun to
  # hang (fixtures/hanging_plugin.cpp): then the signal meets the tool
  # waiting for a hung Initialize, however long Wine took to start.
  wait_until 60 test -e "$entered" ||
    fail "SIG$signal: the DLL's Initialize was not reached$(still_running "$host_name" || echo " (no Windows host program runs)")"
  kill -s "$signal" "$pid"
  status=0
  scaled_timeout 20 tail --pid="$pid" -f /dev/null ||
    fail "SIG$signal during Initialize: still running after $(scaled 20) s"
  wait "$pid" || status=$?
  expect_failure "SIG$signal during Initialize" "$status" $((128 + $(kill -l "$signal"))) "$work/err" \
    "interrupted; nothing written" \
    "hangs-in-initialize-$signal"
done

cp "$hang_frame" "$work/hangs-in-a-frame.dll"
status=0
scaled_timeout 120 "$tool" --quiet --plugin "$work/hangs-in-a-frame.dll" --wine-host "$wine_host" \
  --out "$work/out/x.gif" </dev/null >/dev/null 2>"$work/err" || status=$?
expect_failure "a frame that never comes back" "$status" 1 "$work/err" "gave no answer within" "hangs-in-a-frame"

[ "$failures" -eq 0 ] || exit 1
echo "non-ASCII path, three signals during a hung Initialize, a hung frame: all clean"
