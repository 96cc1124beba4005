# Cross build for 32-bit Windows with mingw-w64, win32 thread model: the
# runtime's few thread needs (static initialisation guards, thread-local
# storage in the test programs) go straight to KERNEL32, so nothing links the
# winpthreads library, whose imports (GetTickCount64 among them) Windows XP
# lacks. GoogleTest needs the posix model: everything under tests/ is built
# with it through VORTAFEN_POSIX_THREADS_LAUNCHER (see tests/CMakeLists.txt),
# and reaches the objects of the deliverables, which use no threads, as plain
# code.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# SSE2 so that double arithmetic is exactly double (no x87 extended precision)
# and float-to-int conversion is cvttsd2si: truncation without touching the
# FPU control word of the host's thread.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# Static runtime: a user's Windows has no libgcc or libstdc++ DLL. The PE
# header names Windows 2000 (NT 5.0), the oldest Windows the deliverables
# support (README, tests/support/check-pe-imports.sh).
set(VORTAFEN_PE_VERSIONS
    "-Wl,--major-os-version,5,--minor-os-version,0,--major-subsystem-version,5,--minor-subsystem-version,0")
# No link time in the PE header: the same sources give the same bytes.
string(APPEND VORTAFEN_PE_VERSIONS " -Wl,--no-insert-timestamp")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${VORTAFEN_PE_VERSIONS}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static ${VORTAFEN_PE_VERSIONS}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static ${VORTAFEN_PE_VERSIONS}")

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(VORTAFEN_POSIX_THREADS_LAUNCHER "${CMAKE_CURRENT_LIST_DIR}/posix-threads.sh")
