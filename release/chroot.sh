#!/usr/bin/env bash
# chroot.sh: minimal Debian systems for building and trying the packages,
# made from this machine's own apt sources and cached like the emulated
# machine (tools/windows-vm/image), by the hash of their recipe.
#
#   chroot.sh root SUITE KIND
#       prints the folder of the cached system, making it first if the cache
#       has none for this recipe. KIND is
#         base   the suite's minbase (essential packages, apt) and nothing else
#         build  base, build-essential and debian/control's Build-Depends
#         lint   base and lintian, to check the packages with the release's own
#         cross-arm64
#                base with arm64 added as a foreign architecture,
#                build-essential, crossbuild-essential-arm64 and debian/control's
#                Build-Depends for arm64, to cross-build the arm64 packages
#   chroot.sh run SUITE KIND [--bind HOST_DIR:DIR]... -- COMMAND...
#       runs COMMAND as root in a throw-away copy of that system (an overlay
#       on the cached folder) in mount and PID namespaces of its own: every
#       file it writes and every process it leaves goes with it. /proc, /dev
#       and /sys are the machine's; each --bind shows HOST_DIR at DIR, and
#       the downloaded packages are kept between runs in the cache.
#
# Needs root (mmdebstrap --mode=root, mount, chroot). SUITE: bookworm or
# trixie (any Debian suite the mirror has). The mirror is the one this
# machine's apt sources use for SUITE, else the one they use for its own
# Debian release (the same archive serves every suite); VORTAFEN_MIRROR and
# VORTAFEN_SECURITY_MIRROR override them.
set -euo pipefail
# A function called in $(...) stops at its first failure, as it does when
# called directly.
shopt -s inherit_errexit
# Only stdin, stdout and stderr go on to the tools. With the caller's
# descriptors left open (a terminal multiplexer's, an IDE's, a CI runner's,
# flock's), mmdebstrap hands apt one above 9, which dash cannot redirect
# ("Bad fd number"). 255 is bash's own hold on this script; the glob's
# listing is closed by the time the loop runs.
for fd in /proc/self/fd/*; do
  fd=${fd##*/}
  case $fd in 0 | 1 | 2 | 255 | *[!0-9]*) ;; *) exec {fd}>&- ;; esac
done
tree=$(cd "$(dirname "$0")/.." && pwd)
say() { echo "chroot: $*" >&2; }
[ "$(id -u)" -eq 0 ] || { say "needs root (mmdebstrap, mount, chroot)"; exit 1; }
export PATH=$PATH:/usr/sbin:/sbin

cache=${VORTAFEN_CHROOT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vortafen/chroots}

# The recipe: the function that makes a system, and for a build system the
# Build-Depends. The mirror is not part of it: any mirror serves the same.
recipe_of() {  # suite kind
  { declare -f make_root; [ "$2" != cross-arm64 ] || declare -f make_cross_root
    echo "$1 $2"; if [ "$2" = build ] || [ "$2" = cross-arm64 ]; then sed -n '/^Build-Depends:/,/^[A-Z]/p' "$tree/debian/control"; fi; } |
    sha256sum | cut -c1-16
}

mirror_for() {  # suite: the archive's URI, and the security archive's
  local own main security
  own=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  main=${VORTAFEN_MIRROR:-$("$tree/tools/apt-source" "$1")}
  [ -n "$main" ] || [ -z "$own" ] || main=$("$tree/tools/apt-source" "$own")
  security=${VORTAFEN_SECURITY_MIRROR:-$("$tree/tools/apt-source" "$1-security")}
  [ -n "$security" ] || [ -z "$own" ] || security=$("$tree/tools/apt-source" "$own-security")
  echo "$main $security"
}

make_root() {  # suite kind dir
  local suite=$1 kind=$2 dir=$3 mirrors main security proxy
  read -r main security <<<"$(mirror_for "$suite") "
  [ -n "$main" ] || { say "this machine's apt sources name no Debian mirror; set VORTAFEN_MIRROR"; exit 1; }
  command -v mmdebstrap >/dev/null || { say "mmdebstrap is missing (tools/install-deps.sh release installs it)"; exit 1; }
  local sources=("deb $main $suite main" "deb $main $suite-updates main")
  [ -z "$security" ] || sources+=("deb $security $suite-security main")
  local options=(--variant=minbase --mode=root --skip=output/dev --aptopt='APT::Install-Recommends "false"')
  # A proxy set in apt's configuration serves mmdebstrap and the system's apt too.
  proxy=$(apt-config dump Acquire::http::Proxy 2>/dev/null | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' | head -n 1)
  [ -z "$proxy" ] || [ "$proxy" = DIRECT ] || options+=(--aptopt="Acquire::http::Proxy \"$proxy\"")
  if [ "$kind" = build ]; then
    # apt-get build-dep reads a source folder's debian/control.
    options+=(--include=build-essential,fakeroot
      --customize-hook='mkdir -p "$1/tmp/source/debian"'
      --customize-hook="copy-in $tree/debian/control /tmp/source/debian"
      --customize-hook='chroot "$1" apt-get build-dep -y /tmp/source'
      --customize-hook='rm -rf "$1/tmp/source"')
  fi
  [ "$kind" != lint ] || options+=(--include=lintian)
  options+=(--customize-hook='chroot "$1" apt-get clean')
  mmdebstrap "${options[@]}" "$suite" "$dir" "${sources[@]}" >"$dir.log" 2>&1 ||
    { tail -n 30 "$dir.log" >&2; say "mmdebstrap $suite ($kind) failed"; return 1; }
}

# The cross system is the suite's base made by make_root (its kind is none
# that make_root knows) and then grown inside itself. make_root is left as it
# is so that the other kinds' recipes, and their cached systems, stay.
make_cross_root() {  # suite dir
  local suite=$1 dir=$2
  make_root "$suite" cross-arm64 "$dir"
  mkdir -p "$dir/tmp/source/debian"
  cp "$tree/debian/control" "$dir/tmp/source/debian/"
  cp -L /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  # build-dep -a takes each Build-Depends for arm64 unless it is Multi-Arch:
  # foreign (cmake, ninja-build, debhelper) or marked :native; the cross
  # profile is the one dpkg-buildpackage -a sets itself.
  # shellcheck disable=SC2016
  unshare --mount --pid --fork --kill-child --propagation private bash -c 'set -e
    mount -t proc proc "$1/proc"; mount --rbind /dev "$1/dev"
    chroot "$1" /usr/bin/env -i PATH=/usr/bin:/bin:/usr/sbin:/sbin DEBIAN_FRONTEND=noninteractive sh -c "set -e
      dpkg --add-architecture arm64
      apt-get update
      apt-get install -y build-essential crossbuild-essential-arm64 fakeroot
      apt-get build-dep -y -a arm64 -P cross,nocheck /tmp/source
      apt-get clean"' cross "$dir" >>"$dir.log" 2>&1 ||
    { tail -n 30 "$dir.log" >&2; say "the $suite cross-arm64 system could not be made"; return 1; }
  rm -rf "$dir/tmp/source"
}

# made DIR: DIR holds a finished system. Earlier versions of this script
# marked a failed making ready all the same, over a folder with no system in
# it (no /usr/bin/env, which every run starts): such a mark counts for nothing.
made() { [ -f "$1.ready" ] && [ -e "$1/usr/bin/env" ]; }

# Call it where set -e holds (not under if, || or &&): the making relies on it.
root_of() {  # suite kind: prints the cached folder, making it when missing
  local suite=$1 kind=$2 recipe dir
  case $kind in base | build | lint | cross-arm64) ;; *) say "no kind $kind (base, build, lint, cross-arm64)"; exit 2 ;; esac
  recipe=$(recipe_of "$suite" "$kind")
  dir=$cache/$suite-$kind-$recipe
  made "$dir" && { echo "$dir"; return; }
  mkdir -p "$cache"
  # Two runs at once make one system.
  exec 9>"$cache/.lock-$suite-$kind"
  flock 9
  made "$dir" && { echo "$dir"; return; }
  say "making a minimal $suite ($kind) in $dir (once per recipe)"
  local started=$SECONDS status
  # --one-file-system: a mount of the machine's that a killed mmdebstrap
  # left inside stops the removal instead of being emptied.
  rm -f "$dir.ready"
  rm -rf --one-file-system "$dir"
  # make_cross_root relies on set -e, which `if` and `||` would switch off
  # inside it: the making runs in a subshell that sets it, and only the
  # taking of its status is done with set -e off.
  set +e
  (set -e; if [ "$kind" = cross-arm64 ]; then make_cross_root "$suite" "$dir"; else make_root "$suite" "$kind" "$dir"; fi)
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    # The tool's last lines and what failed are said above. Nothing
    # half-made stays to be taken for a system; the log does.
    rm -rf --one-file-system "$dir"
    say "no $suite ($kind) system was kept; the next run makes it again (log: $dir.log)"
    exit 1
  fi
  touch "$dir.ready"
  say "made $suite ($kind) in $((SECONDS - started)) s"
  # Systems of older recipes are of no further use.
  local old
  for old in "$cache/$suite-$kind-"*; do
    case $old in "$dir" | "$dir".*) ;; *) rm -rf "$old" ;; esac
  done
  echo "$dir"
}

run_in() {  # suite kind [--bind a:b]... -- command...
  local suite=$1 kind=$2 binds=()
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --bind) binds+=("$2"); shift 2 ;;
      --) shift; break ;;
      *) say "run: unexpected $1"; exit 2 ;;
    esac
  done
  [ $# -gt 0 ] || { say "run: no command"; exit 2; }
  local lower archives
  # A plain assignment, so that set -e ends the run when the making fails
  # (root_of says why); an `|| exit` here would switch set -e off inside it.
  lower=$(root_of "$suite" "$kind")
  archives=$cache/archives-$suite
  mkdir -p "$archives/partial"
  work=$(mktemp -d "${TMPDIR:-/tmp}/vortafen-chroot.XXXXXX")  # global: the EXIT trap reads it
  # The namespace's mounts and processes end with it; the folder is ours.
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/upper" "$work/work" "$work/root"
  local setup
  # shellcheck disable=SC2016
  setup='set -e
    root=$1 lower=$2 work=$3 archives=$4; shift 4
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/work" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount --rbind /sys "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    while [ "$1" != -- ]; do
      mkdir -p "$root/${1#*:}"; mount --bind "${1%%:*}" "$root/${1#*:}"; shift
    done
    shift
    exec chroot "$root" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/root \
      LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive ${VORTAFEN_TIME_FACTOR:+VORTAFEN_TIME_FACTOR=$VORTAFEN_TIME_FACTOR} "$@"'
  local status=0
  unshare --mount --pid --fork --kill-child --propagation private \
    bash -c "$setup" setup "$work/root" "$lower" "$work" "$archives" "${binds[@]}" -- "$@" || status=$?
  return "$status"
}

case ${1:-} in
  root) [ $# -eq 3 ] || { say "usage: chroot.sh root SUITE KIND"; exit 2; }; root_of "$2" "$3" ;;
  run) [ $# -ge 4 ] || { say "usage: chroot.sh run SUITE KIND [--bind A:B]... -- COMMAND..."; exit 2; }
    shift; run_in "$@" ;;
  *) say "usage: chroot.sh root|run ..."; exit 2 ;;
esac
