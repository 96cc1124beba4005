// The command line of vortafen-live.
#pragma once
#include <string>

#include "host/settings.h"

struct LiveOptions {
  std::string filePath;        // empty: listen to a device
  std::string deviceName;      // empty: the default output's monitor, else the default capture
  bool listDevices = false;
  bool loop = false;
  bool stats = false;
  bool fullscreen = false;     // open in full screen
  std::string inputName = kDefaultInputName;
  int fps = kDefaultFps;
  int scale = 3;               // the window's first size, in image pixels per screen pixel
  double gain = kDefaultGain;
  int delayMs = 0;             // each frame shown that much later than its sound
  std::string pluginPath;      // empty: the element's own default, the native library
  bool help = false;
  bool version = false;
};

// False, with a one-line reason, for an unknown option, a missing or bad
// value, a second file, or options that contradict each other.
bool ParseLiveOptions(int argc, const char* const* argv, LiveOptions* options, std::string* error);

extern const char kLiveUsageText[];
