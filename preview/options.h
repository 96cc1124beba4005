// The command line of vortafen-preview.
#pragma once
#include <string>

#include "host/settings.h"

enum OutputKind { kOutputMp4, kOutputGif, kOutputFrames, kOutputWebm };

// The kinds encoded and muxed in this process, with their sound: MP4 and WebM.
inline bool EncodedHere(OutputKind kind) { return kind == kOutputMp4 || kind == kOutputWebm; }

struct PreviewOptions {
  std::string audioPath;      // empty: the built-in soundtrack
  std::string outPath;        // empty: out/<audio name>.mp4
  OutputKind outputKind = kOutputMp4;
  std::string sheetPath;      // empty: no contact sheet
  std::string inputName = kDefaultInputName;
  int fps = kDefaultFps;
  int scale = 2;
  int width = 0, height = 0;  // --size; 0: 320 * scale x 200 * scale
  FitMode fit = kFitContain;
  ScaleFilter filter = kFilterAuto;
  std::string background;     // empty: none; "cover": the audio file's own picture
  double opacity = 1.0;       // of the effect over the background
  std::string preset = "ultrafast";
  int crf = 23;
  int audioBitRate = 192000;
  long frames = -1;           // -1: no limit
  double seconds = -1;        // -1: no limit
  double gain = kDefaultGain;
  std::string pluginPath;     // empty: the native library beside the program
  std::string wineHostPath;   // empty: beside the DLL, then the build tree
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// False, with a one-line reason, for an unknown option, a missing or bad
// value, or a second audio file.
bool ParseOptions(int argc, const char* const* argv, PreviewOptions* options, std::string* error);

// .mp4 and .gif name files; a path without an extension (or ending in "/")
// names a folder of PNG frames. False for any other extension.
bool ClassifyOutput(const std::string& path, OutputKind* kind);

// "1920x1080" or a name (1080p, 4k, vertical, square): false, with a
// one-line reason, for an odd, too small or too large size.
bool ParseFrameSize(const std::string& text, int* width, int* height, std::string* error);

extern const char kUsageText[];
