// FrameSignals: what a host of ours hands the plug-in for one video frame, before
// it is copied into the host's FrameContext. Shared by the native tool and the
// Windows host program, so both fill the record byte for byte the same way.
#pragma once
#include <cstdint>

#include "plugin/frame.h"

enum {
  kWaveformLength = 256,                 // sampleSignal[0..255]
  kFftSize = 1024,                       // samples under the Hann window
  kSpectreBins = kFftSize / 2 + 1,       // bins 0..512; the plug-in reads 0..64
};

static_assert(kWaveformLength <= sizeof(FrameContext::sampleSignal), "waveform fits the record");
static_assert(kSpectreBins <= sizeof(FrameContext::spectreSignal), "spectrum fits the record");
static_assert(int(kWaveformLength) >= int(kSampleEntriesRead), "every entry the plug-in reads is filled");
static_assert(int(kSpectreBins) >= int(kSpectreEntriesRead), "every entry the plug-in reads is filled");

struct FrameSignals {
  uint8_t selector;                  // 1-based position of the chosen name in InputNameTable
  uint8_t sample[kWaveformLength];   // mono mix, 128 = silence
  uint8_t spectre[kSpectreBins];     // bin k is k * sampleRate / kFftSize Hz, log scale
};
