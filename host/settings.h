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

// A frame of another size than the effect's: even sides (its colour is at
// half resolution in YUV 4:2:0), at least 32 each way, at most 3840 x 2160
// either way round (the preview's --size, the element's caps).
constexpr int kLeastSide = 32, kMostLongSide = 3840, kMostShortSide = 2160;

// How the 8:5 effect meets a frame of another shape: whole, with bars
// (contain), or filling it with its edges cut off (cover).
enum FitMode { kFitContain, kFitCover };
// The enlargement: each pixel a block (nearest), or bicubic (smooth). Auto
// is nearest when the enlargement is a whole number, where blocks are all
// the same size, and smooth otherwise, where nearest makes blocks of uneven
// widths (5 and 6 pixels side by side at 5.4 times).
enum ScaleFilter { kFilterAuto, kFilterNearest, kFilterSmooth };
