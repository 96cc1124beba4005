// vortafen.dll loaded as a host loads it, for the tests that run it under
// Wine: LoadLibrary from the folder of the test program, Initialize by name,
// the entry points read from PluginInfo. Nothing of the plug-in is linked in.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "tests/plugin/known_instances.h"

typedef int32_t(__cdecl* InitializeEntry)(void** infoOut, void** namesOut);
typedef int32_t(__cdecl* RenderFrameEntry)(void* instance, void* frame);
typedef void*(__cdecl* CreateInstanceEntry)(void);
typedef void(__cdecl* DestroyInstanceEntry)(void* instance);

struct LoadedPlugin {
  HMODULE module;
  InitializeEntry initialize;
  RenderFrameEntry render;
  CreateInstanceEntry create;
  DestroyInstanceEntry destroy;
};

// Null entries when the DLL did not load.
inline LoadedPlugin LoadPlugin() {
  LoadedPlugin plugin = {};
  plugin.module = LoadLibraryA("vortafen.dll");
  if (!plugin.module) return plugin;
  plugin.initialize = reinterpret_cast<InitializeEntry>(GetProcAddress(plugin.module, "Initialize"));
  if (!plugin.initialize) return plugin;
  void* info = nullptr;
  void* names = nullptr;
  plugin.initialize(&info, &names);
  const uint32_t* words = static_cast<const uint32_t*>(info);  // PluginInfo, word by word
  if (!words) return plugin;
  plugin.render = reinterpret_cast<RenderFrameEntry>(uintptr_t(words[12]));
  plugin.create = reinterpret_cast<CreateInstanceEntry>(uintptr_t(words[13]));
  plugin.destroy = reinterpret_cast<DestroyInstanceEntry>(uintptr_t(words[14]));
  return plugin;
}

// The instance record seen from outside: phases at byte 1600, speeds at 1628.
inline Oscillators ReadOscillators(const void* instance) {
  Oscillators o;
  memcpy(o.phase, static_cast<const uint8_t*>(instance) + 1600, sizeof o.phase);
  memcpy(o.speed, static_cast<const uint8_t*>(instance) + 1628, sizeof o.speed);
  return o;
}

inline bool SameOscillators(const Oscillators& a, const Oscillators& b) { return memcmp(&a, &b, sizeof a) == 0; }

// Runs body on a thread made with CreateThread, as a host's own threads are,
// and waits for it. False when the thread could not be made.
template <typename Body>
bool OnCreateThread(Body& body) {
  struct Trampoline {
    static DWORD WINAPI Run(LPVOID parameter) {
      (*static_cast<Body*>(parameter))();
      return 0;
    }
  };
  HANDLE thread = CreateThread(nullptr, 0, Trampoline::Run, &body, 0, nullptr);
  if (!thread) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}
