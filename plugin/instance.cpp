// NextRandom, CreateInstance, DestroyInstance.
#include "plugin/instance.h"

#include <cstdlib>
#include <cstring>

#include "plugin/float_mode.h"
#include "plugin/random_state.h"

int NextRandom() {
  uint32_t state = LoadRandomState() * 214013u + 2531011u;
  StoreRandomState(state);
  return static_cast<int>((state >> 16) & 32767u);
}

// 1/32767 and 0.1 as the nearest floats: the speeds are built from the float
// constants, multiplied in double, and rounded to float once when stored.
// (The float 1/32767 lies a little below the true value, so 32767 gives the
// float 0.1 exactly, never more.)
static const float kInverseRandomMax = 1.0f / 32767.0f;
static const float kMaxSpeed = 0.1f;

// Single-precision products would round twice and miss for about a quarter of
// the draws.
float SpeedFromDraw(int draw) {
  return static_cast<float>((static_cast<double>(draw) * static_cast<double>(kInverseRandomMax)) *
                            static_cast<double>(kMaxSpeed));
}

EffectInstance* CreateInstanceFrom(InstanceAllocator allocate) {
  EffectInstance* instance = static_cast<EffectInstance*>(allocate(sizeof(EffectInstance)));
  if (!instance) return nullptr;  // before any draw: the sequence stays where it was
  memset(instance, 0, sizeof *instance);
  for (int k = 0; k < 7; k++) instance->phase[k] = static_cast<float>(NextRandom());
  for (int k = 0; k < 7; k++) instance->speed[k] = SpeedFromDraw(NextRandom());
  return instance;
}

static void* AllocateFromHeap(size_t size) { return malloc(size); }

static __attribute__((noinline)) EffectInstance* CreateInstanceInPluginMode() {
  return CreateInstanceFrom(AllocateFromHeap);
}

// The speeds are rounded products, so the host's rounding mode is set aside
// here as in RenderFrame.
extern "C" EffectInstance* VORTAFEN_CDECL CreateInstance(void) {
  uint32_t callerMode = EnterPluginFloatMode();
  EffectInstance* instance = CreateInstanceInPluginMode();
  LeavePluginFloatMode(callerMode);
  return instance;
}

extern "C" void VORTAFEN_CDECL DestroyInstance(EffectInstance* instance) {
  free(instance);  // free(nullptr) does nothing, as the contract asks
}
