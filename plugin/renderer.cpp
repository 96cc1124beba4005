// RenderFrame.
#include "plugin/renderer.h"

extern "C" int32_t VORTAFEN_CDECL RenderFrame(EffectInstance*, FrameContext*) { return 0; }
