#!/usr/bin/env bash
# Says where this machine runs the Windows tests, as one word on stdout:
#   direct  Wine runs here;
#   vm      Wine runs inside the emulated x86-64 machine (tools/windows-vm),
#           because this kernel runs no 32-bit programs or Wine is missing;
#   skip    a developer asked to leave them out (VORTAFEN_WINDOWS_TESTS=skip).
# Where neither can run, it says why on stderr and exits 1: a test run that
# leaves the deliverables out must not pass.
#
# VORTAFEN_WINDOWS_TESTS: auto (default), direct, vm or skip.
# Only shell built-ins and the probed programs are used, so a test can run it
# with PATH holding nothing but stand-ins for those programs.
set -u
mode=${VORTAFEN_WINDOWS_TESTS:-auto}
case $mode in
  auto | direct | vm) ;;
  skip) echo skip; exit 0 ;;
  *) echo "VORTAFEN_WINDOWS_TESTS must be auto, direct, vm or skip, not \"$mode\"" >&2; exit 1 ;;
esac

# Wine's loader and server are 32-bit Linux programs: a kernel booted without
# 32-bit emulation (ia32_emulation=off) cannot start them at all. The 32-bit
# dynamic loader comes with wine32's libraries; if the kernel will not run it,
# it will not run Wine either.
loader32=${VORTAFEN_LOADER32:-/lib/ld-linux.so.2}
direct_why=
if ! command -v wine >/dev/null 2>&1; then
  direct_why="Wine is not installed (make deps)"
elif ! "$loader32" --version >/dev/null 2>&1; then
  direct_why="this kernel does not run 32-bit programs, so Wine cannot start here"
fi

# The emulated machine needs QEMU, and once, to build its image, debootstrap
# and mke2fs run as root.
vm_why=
for tool in qemu-system-x86_64 debootstrap mke2fs; do
  command -v "$tool" >/dev/null 2>&1 || vm_why="${vm_why:+$vm_why, }$tool is missing"
done
if [ -z "$vm_why" ] && [ "$(id -u)" != 0 ] && ! sudo -n true >/dev/null 2>&1; then
  vm_why="building its image needs root (or sudo without a password)"
fi

case $mode in
  auto)
    if [ -z "$direct_why" ]; then echo direct
    elif [ -z "$vm_why" ]; then echo vm
    else
      echo "the Windows tests cannot run on this machine: $direct_why;" \
           "and the emulated machine cannot be used: $vm_why (make deps installs it)" >&2
      exit 1
    fi ;;
  direct)
    [ -z "$direct_why" ] || { echo "the Windows tests cannot run under Wine here: $direct_why" >&2; exit 1; }
    echo direct ;;
  vm)
    [ -z "$vm_why" ] || { echo "the emulated machine cannot be used: $vm_why" >&2; exit 1; }
    echo vm ;;
esac
