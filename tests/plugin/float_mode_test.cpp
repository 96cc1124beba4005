// RenderFrame in the floating-point mode a host leaves on its thread: the
// frames are those of the standard mode, and the x87 control word and MXCSR
// are as the host set them after every call. Direct3D, for one, leaves the
// x87 unit at 24-bit precision. The DLL is reached only through LoadLibrary.
#include <windows.h>
#include <xmmintrin.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/plugin/loaded_plugin.h"

namespace {

uint16_t X87ControlWord() {
  uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}
void SetX87ControlWord(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }

struct FloatMode {
  const char* name;
  uint16_t x87;  // all exceptions masked in each
  uint32_t mxcsr;
};

// The host's frame record: the selector at byte 5, the two signals at 84
// and 852, the 320 x 200 image at 2260.
enum { kSelector = 5, kSample = 84, kSampleBytes = 768, kSpectre = 852, kSpectreBytes = 1408, kImage = 2260 };
const size_t kFrameBytes = kImage + 320 * 200 * 4;

struct RenderRun {
  bool loaded = false;
  std::vector<uint8_t> images;  // every frame's image, one after the other
  int modeChangedAtCall = -1;
  uint16_t x87After = 0;
  uint32_t mxcsrAfter = 0;
};

// A fresh load (so the module-wide values start afresh), the first instance
// of a fresh thread, and 40 frames of fixed signals rendered in the mode.
RenderRun RenderInMode(const FloatMode& mode) {
  RenderRun run;
  auto body = [&] {
    LoadedPlugin plugin = LoadPlugin();
    if (!plugin.render) return;
    void* instance = plugin.create();
    if (!instance) return;
    run.loaded = true;
    std::vector<uint8_t> frame(kFrameBytes, 0);
    uint32_t seed = 12345;
    const uint16_t hostX87 = X87ControlWord();
    const uint32_t hostMxcsr = _mm_getcsr();
    for (int call = 0; call < 40; call++) {
      for (int i = 0; i < kSampleBytes + kSpectreBytes; i++) {
        seed = seed * 1103515245u + 12345u;
        frame[kSample + i] = static_cast<uint8_t>(seed >> 24);
      }
      frame[kSelector] = static_cast<uint8_t>(1 + call % 2);
      SetX87ControlWord(mode.x87);
      _mm_setcsr(mode.mxcsr);
      plugin.render(instance, frame.data());
      uint16_t x87 = X87ControlWord();
      uint32_t mxcsr = _mm_getcsr();
      SetX87ControlWord(hostX87);
      _mm_setcsr(hostMxcsr);
      if ((x87 != mode.x87 || mxcsr != mode.mxcsr) && run.modeChangedAtCall < 0) {
        run.modeChangedAtCall = call;
        run.x87After = x87;
        run.mxcsrAfter = mxcsr;
      }
      run.images.insert(run.images.end(), frame.begin() + kImage, frame.end());
    }
    plugin.destroy(instance);
    FreeLibrary(plugin.module);
  };
  OnCreateThread(body);
  return run;
}

TEST(FloatMode, RenderFrameNeitherDependsOnNorChangesTheCallersMode) {
  // x87 control words: 0x27F is Windows' start value (53-bit precision,
  // round to nearest); bits 8-9 give the precision, bits 10-11 the rounding.
  const FloatMode modes[] = {
      {"Windows' start values", 0x27F, 0x1F80},
      {"x87 at 24-bit precision, as Direct3D leaves it", 0x07F, 0x1F80},
      {"x87 at 64-bit precision", 0x37F, 0x1F80},
      {"x87 rounding down", 0x67F, 0x1F80},
      {"x87 rounding up", 0xA7F, 0x1F80},
      {"x87 rounding toward zero", 0xE7F, 0x1F80},
      {"SSE rounding down", 0x27F, 0x3F80},
      {"SSE rounding up", 0x27F, 0x5F80},
      {"SSE rounding toward zero", 0x27F, 0x7F80},
      {"SSE flushing denormals to zero", 0x27F, 0x9FC0},
      {"SSE status flags raised", 0x27F, 0x1FA8},
      {"24-bit x87 and SSE toward zero", 0x07F, 0x7F80},
  };
  const RenderRun standard = RenderInMode(modes[0]);
  ASSERT_TRUE(standard.loaded);
  EXPECT_EQ(standard.modeChangedAtCall, -1);
  for (const FloatMode& mode : modes) {
    SCOPED_TRACE(mode.name);
    RenderRun run = RenderInMode(mode);
    ASSERT_TRUE(run.loaded);
    EXPECT_EQ(run.modeChangedAtCall, -1) << std::hex << "x87 " << run.x87After << ", MXCSR " << run.mxcsrAfter;
    EXPECT_TRUE(run.images == standard.images) << "frames differ from those of the standard mode";
  }
}

}  // namespace
