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

// The host always passes two variables; a null one is skipped rather than
// written through, since Initialize has no way to report a failure.
extern "C" int32_t VORTAFEN_CDECL Initialize(const PluginInfo** infoOut, const char* const** namesOut) {
  if (infoOut) *infoOut = &pluginInfo;
  if (namesOut) *namesOut = InputNameTable;
  return 0;
}
