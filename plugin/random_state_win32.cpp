// The per-thread randomState of vortafen.dll: one Win32 TLS slot whose value
// is the state itself, so that no thread ever needs memory for it.
//
// Compiler thread-local storage would link the threads library (dozens of
// KERNEL32 imports, some missing from older Windows) and allocate a thread's
// copy on its first access, after CreateInstance has taken the instance's
// block, where a failure could not be answered with null.
#include <windows.h>

#include "plugin/random_state.h"

// Windows gives every thread's copy of a new slot the value 0, also to threads
// that existed before the DLL was loaded, and never asks us about threads
// that start later. The slot therefore holds state XOR 1: a thread that never
// stored reads 0, which is the start value 1.
static DWORD randomStateSlot = TLS_OUT_OF_INDEXES;
static const uint32_t kStartState = 1;

uint32_t LoadRandomState() {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(TlsGetValue(randomStateSlot))) ^ kStartState;
}

void StoreRandomState(uint32_t state) {
  TlsSetValue(randomStateSlot, reinterpret_cast<void*>(static_cast<uintptr_t>(state ^ kStartState)));
}

// The plug-in's only start-up and shut-down code. The slot must exist before
// any thread draws a number, and a host may load and unload the DLL again and
// again, so it is taken once per load and given back at unload. The loader
// runs this one call at a time, so taking the slot needs no lock, where a slot
// taken on first use would need one and could not be given back. Without a
// slot the DLL refuses to load rather than fail later. A thread's state needs
// nothing at thread start or end, so those notifications are left alone.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    randomStateSlot = TlsAlloc();
    return randomStateSlot != TLS_OUT_OF_INDEXES;
  }
  if (reason == DLL_PROCESS_DETACH && randomStateSlot != TLS_OUT_OF_INDEXES) {
    TlsFree(randomStateSlot);
    randomStateSlot = TLS_OUT_OF_INDEXES;
  }
  return TRUE;
}
