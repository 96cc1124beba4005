// The settings every host of ours offers, with one range and one default
// each: the preview's and the live window's options, the element's
// properties and caps, the page's query. A host that reads them here cannot
// drift from the others.
#pragma once

constexpr int kMinFps = 1, kMaxFps = 120, kDefaultFps = 25;
constexpr double kMinGain = 0.01, kMaxGain = 1000, kDefaultGain = 1;
// The input chosen when none is named: the first word of the effect's first
// InputNameTable entry, "sample signal" (the waveform).
constexpr const char kDefaultInputName[] = "sample";
