#!/bin/sh
# Compiler and linker launcher for the test programs of the cross build: runs
# the command with the posix thread model's driver in place of the win32
# model's. GoogleTest needs std::mutex and std::condition_variable, which the
# win32 model of this compiler lacks; the deliverables must not link the
# threads library that the posix model brings. See cmake/mingw-i686.cmake.
driver=$1
shift
case $driver in
  *-win32) driver=${driver%-win32}-posix ;;
esac
exec "$driver" "$@"
