// The effect's name and its inputs, read from the plug-in before the
// pipeline starts: the window's title, the order `i` walks, and a clear
// message for a plug-in that cannot be used.
#pragma once
#include <string>
#include <vector>

struct EffectInfo {
  std::string pluginPath;           // the file, as found
  std::string name;                 // PluginInfo's name text
  std::vector<std::string> inputs;  // InputNameTable, up to its first null
};

// `pluginPath` empty: the native library beside the program or in its build
// tree. A .dll is asked through the Windows host program under Wine, whose
// handshake carries the input names but not the name text, so its name is
// the file's name. False with a one-line reason.
bool ReadEffectInfo(const std::string& pluginPath, EffectInfo* info, std::string* error);
