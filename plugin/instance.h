// EffectInstance, the per-use record of the effect, and the random numbers
// that seed it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plugin/abi.h"

struct EffectInstance {
  uint8_t reserved[1600];  // zero from creation on; nothing reads them
  float phase[7];          // radians; RenderFrame moves them one step per call
  float speed[7];          // radians per step; fixed for the life of the instance
};

static_assert(sizeof(EffectInstance) == 1656, "the host sees a 1656-byte record");
static_assert(offsetof(EffectInstance, phase) == 1600, "phase at 1600");
static_assert(offsetof(EffectInstance, speed) == 1628, "speed at 1628");

// The next number, 0..32767, of the calling thread's generator. Every thread
// starts from the state 1.
int NextRandom();

// The speed that a draw of 0..32767 gives: 0 up to 0.1 as a float.
float SpeedFromDraw(int draw);

// The allocator CreateInstanceFrom takes its block from; null means no memory.
typedef void* (*InstanceAllocator)(size_t size);

// CreateInstance with the allocator as an argument, so that a failed
// allocation can be tested without touching the real heap.
EffectInstance* CreateInstanceFrom(InstanceAllocator allocate);

// The entry points that PluginInfo lists.
extern "C" EffectInstance* VORTAFEN_CDECL CreateInstance(void);
extern "C" void VORTAFEN_CDECL DestroyInstance(EffectInstance* instance);
