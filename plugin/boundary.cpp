// Initialize and the two static tables: everything the host sees of the DLL.
#include "plugin/boundary.h"

#include "plugin/renderer.h"

const PluginInfo pluginInfo = {
    1,    // hostCode1
    3,    // hostCode2
    kPanelBitmapId,
    "Vortafen",
    "Sound Reactive Mind Blurring",
    "coming up...",
    "code: Ilse Marrowby",
    "group: the Tallowfen Collective",
    "Brimtoll Visuals 2026",
    "vortafen@brimtoll.example",
    "http://www.brimtoll.example/vortafen",
    nullptr,  // reservedA
    RenderFrame,
    CreateInstance,
    DestroyInstance,
    nullptr,  // reservedB
    2,        // inputCount
    {0, 0, 0, 0, 0, 0, 0},
};

// Entry k is chosen by signalSelector k + 1; the null entries end the list.
const char* const InputNameTable[kInputNameTableEntries] = {"sample signal", "spectre signal"};

// Keeps no state and tests neither argument: the host passes two variables of
// its own, and every call stores the same two addresses.
extern "C" int32_t VORTAFEN_CDECL Initialize(const PluginInfo** infoOut, const char* const** namesOut) {
  *infoOut = &pluginInfo;
  *namesOut = InputNameTable;
  return 0;
}
