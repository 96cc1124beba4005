// RenderFrame: one frame of the effect.
#pragma once
#include <cstdint>

#include "plugin/abi.h"
#include "plugin/frame.h"
#include "plugin/instance.h"

extern "C" int32_t VORTAFEN_CDECL RenderFrame(EffectInstance* instance, FrameContext* frame);
