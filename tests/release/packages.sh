#!/usr/bin/env bash
# packages.sh RELEASE_DIR VERSION: the tests of `make packages`, over the
# four folders it wrote (debian12-amd64, debian13-amd64, debian12-arm64,
# debian13-arm64 in RELEASE_DIR):
#   - amd64: installed, used and removed in a fresh minimal system of each
#     release (installed-package.sh, as `make test-release` does);
#   - arm64: Depends resolved in each release's arm64 archive and the
#     programs run under qemu-aarch64, their frames compared with the amd64
#     package's (arm64-packages.sh);
#   - all four built a second time, from a copy of the tree in another
#     folder, are the same bytes (reproducible.sh).
# Every test runs, then the failures are listed; exits 1 if there was one.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
release=$(readlink -f "$1") version=$2
failed=()
run() {  # name command...
  local name=$1 started=$SECONDS; shift
  echo "== $name"
  if "$@"; then echo "== $name: passed ($((SECONDS - started)) s)"
  else echo "== $name: FAILED ($((SECONDS - started)) s)"; failed+=("$name"); fi
}
for release_of in "bookworm 12" "trixie 13"; do
  read -r suite number <<<"$release_of"
  run "debian$number-amd64 installed on a minimal system" \
    bash "$here/installed-package.sh" "$suite" "$release/debian$number-amd64" "$version"
  run "debian$number-arm64 resolved and run under qemu-aarch64" \
    bash "$here/arm64-packages.sh" "$suite" "$release/debian$number-arm64" "$release/debian$number-amd64" "$version"
done
run "all four built again elsewhere are the same bytes" \
  bash "$here/reproducible.sh" "$tree" "$release/SHA256SUMS" debian12-amd64 debian13-amd64 debian12-arm64 debian13-arm64
[ ${#failed[@]} -eq 0 ] || { printf 'failed: %s\n' "${failed[@]}"; exit 1; }
echo "all package tests passed"
