// The per-thread randomState as compiler thread-local storage: the native
// library and the test programs. vortafen.dll uses random_state_win32.cpp
// instead, because in the DLL this storage comes from the threads library and
// is allocated lazily on a thread's first access.
#include "plugin/random_state.h"

static thread_local uint32_t randomState = 1;

uint32_t LoadRandomState() { return randomState; }

void StoreRandomState(uint32_t state) { randomState = state; }
