// The plug-in the live window drives, and what it says of itself: the
// window's title, the order `i` walks, and a clear message for a plug-in
// that cannot be used. The plug-in is opened once, by the effect element:
// for a DLL every open is a start of Wine, which takes seconds.
#pragma once
#include <gst/gst.h>

#include <string>
#include <vector>

struct EffectInfo {
  std::string pluginPath;           // the file, as found
  std::string name;                 // PluginInfo's name text
  std::vector<std::string> inputs;  // InputNameTable, up to its first null
};

// The plug-in's file, checked without opening it: `given` empty means the
// native library beside the program or in its build tree; a .dll needs the
// Windows host program. False with a one-line reason.
bool FindEffectPlugin(const std::string& given, std::string* pluginPath, std::string* error);

// The name and inputs from the effect element, which has them once it has
// loaded the plug-in (on its way to PAUSED), even when it then refused the
// input. False when it has loaded none. `pluginPath` is left as it is.
bool ReadLoadedEffect(GstElement* effect, EffectInfo* info);
