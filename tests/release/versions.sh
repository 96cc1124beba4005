#!/usr/bin/env bash
# versions.sh VERSION PREVIEW LIVE GST_DIR: every native program of ours
# says the project's version: the two tools' --version, and the element's
# plug-in as gst-inspect-1.0 lists it, with the licence it declares.
set -uo pipefail
version=$1 preview=$2 live=$3 gst_dir=$4
failures=0
expect() {  # what, got, wanted
  if [ "$2" = "$3" ]; then echo "ok: $1: $2"; else echo "FAIL: $1: got '$2', want '$3'"; failures=$((failures + 1)); fi
}

expect "vortafen-preview --version" "$("$preview" --version 2>&1)" "vortafen-preview $version"
if [ -x "$live" ]; then
  expect "vortafen-live --version" "$("$live" --version 2>&1)" "vortafen-live $version"
fi

registry=$(mktemp "${TMPDIR:-/tmp}/vortafen-registry.XXXXXX")
trap 'rm -f "$registry"' EXIT
inspect=$(GST_REGISTRY=$registry GST_PLUGIN_PATH=$gst_dir gst-inspect-1.0 vortafen 2>&1)
field() { sed -n "/^Plugin Details:/,/^\$/s/^  $1 *//p" <<<"$inspect" | head -n 1; }
expect "the element's plug-in version" "$(field Version)" "$version"
expect "the element's licence" "$(field License)" "MIT/X11"
[ "$failures" -eq 0 ]
