// Where NextRandom keeps the calling thread's randomState. Two files hold it:
// random_state.cpp (compiler thread-local storage) for the native library and
// the test programs, random_state_win32.cpp (a Win32 TLS slot) for
// vortafen.dll. Every thread reads 1 before its first store.
#pragma once
#include <cstdint>

uint32_t LoadRandomState();
void StoreRandomState(uint32_t state);
