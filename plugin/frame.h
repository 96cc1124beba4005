// FrameContext, the host's per-frame record. Its layout is the host's; the
// plug-in touches only the four fields named here, at the host's offsets.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
  kImageWidth = 320,
  kImageHeight = 200,
  kImagePixels = kImageWidth * kImageHeight,
  kSignalRowLength = 320,
  kSampleEntriesRead = 256,   // sampleSignal[0..255]
  kSpectreEntriesRead = 65,   // spectreSignal[0..64], never beyond
};

// Selector values of FrameContext::signalSelector, in InputNameTable order.
enum { kSelectSample = 1, kSelectSpectre = 2 };

struct FrameContext {
  uint8_t hostFields0[5];
  uint8_t signalSelector;       // offset 5: 1 = sample signal, 2 = spectre signal
  uint8_t hostFields1[78];
  uint8_t sampleSignal[768];    // offset 84: the waveform; entries 0..255 are read
  uint8_t spectreSignal[1408];  // offset 852: the spectrum; entries 0..64 are read
  uint32_t image[kImagePixels]; // offset 2260: the ImageBuffer, 0x00RRGGBB, row after row
};

static_assert(offsetof(FrameContext, signalSelector) == 5, "host layout");
static_assert(offsetof(FrameContext, sampleSignal) == 84, "host layout");
static_assert(offsetof(FrameContext, spectreSignal) == 852, "host layout");
static_assert(offsetof(FrameContext, image) == 2260, "host layout");
static_assert(sizeof(FrameContext) == 2260 + kImagePixels * 4, "record ends with the image");
