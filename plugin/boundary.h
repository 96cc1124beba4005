// What the host sees of the plug-in: Initialize and the two static tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plugin/abi.h"
#include "plugin/frame.h"
#include "plugin/instance.h"

typedef int32_t(VORTAFEN_CDECL* RenderFrameEntry)(EffectInstance* instance, FrameContext* frame);
typedef EffectInstance*(VORTAFEN_CDECL* CreateInstanceEntry)(void);
typedef void(VORTAFEN_CDECL* DestroyInstanceEntry)(EffectInstance* instance);

// 24 words on 32-bit Windows. On other platforms the fields keep this order
// with the platform's own pointer width.
struct PluginInfo {
  int32_t hostCode1;      // 1, the host's
  int32_t hostCode2;      // 3, the host's
  int32_t panelBitmapId;  // 101
  const char* nameText;
  const char* descriptionText;
  const char* statusText;
  const char* authorText;
  const char* groupText;
  const char* makerText;
  const char* emailText;
  const char* webPageText;
  const void* reservedA;
  RenderFrameEntry renderFrame;
  CreateInstanceEntry createInstance;
  DestroyInstanceEntry destroyInstance;
  const void* reservedB;
  int32_t inputCount;     // 2, the names in InputNameTable
  uint32_t reservedTail[7];
};

enum { kInputNameTableEntries = 55, kPanelBitmapId = 101 };

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(PluginInfo) == 96, "24 words of 32 bits");
static_assert(offsetof(PluginInfo, panelBitmapId) == 8, "host layout");
static_assert(offsetof(PluginInfo, nameText) == 12, "host layout");
static_assert(offsetof(PluginInfo, webPageText) == 40, "host layout");
static_assert(offsetof(PluginInfo, reservedA) == 44, "host layout");
static_assert(offsetof(PluginInfo, renderFrame) == 48, "host layout");
static_assert(offsetof(PluginInfo, createInstance) == 52, "host layout");
static_assert(offsetof(PluginInfo, destroyInstance) == 56, "host layout");
static_assert(offsetof(PluginInfo, reservedB) == 60, "host layout");
static_assert(offsetof(PluginInfo, inputCount) == 64, "host layout");
static_assert(offsetof(PluginInfo, reservedTail) == 68, "host layout");
#endif

extern const PluginInfo pluginInfo;
extern const char* const InputNameTable[kInputNameTableEntries];

// Stores the addresses of the two tables in the host's variables; always 0.
extern "C" VORTAFEN_EXPORT int32_t VORTAFEN_CDECL Initialize(const PluginInfo** infoOut,
                                                            const char* const** namesOut);
