#include "live/effect_info.h"

#include "host/link.h"
#include "host/locate.h"

bool FindEffectPlugin(const std::string& given, std::string* pluginPath, std::string* error) {
  *pluginPath = given.empty() ? FindNativePlugin(ProgramFolder()) : given;
  if (pluginPath->empty()) {
    *error = "libvortafen.so is not beside the program nor in its build tree; give --plugin";
    return false;
  }
  // Missing, a folder or a device: PluginFileProblem says which. (A file cut
  // short is refused when the element loads it, before anything maps it.)
  if (!IsFile(*pluginPath)) {
    *error = PluginFileProblem(*pluginPath);
    return false;
  }
  if (IsWindowsDll(*pluginPath) && FindWineHost(*pluginPath).empty()) {
    *error = "vortafen-preview-host.exe, which runs a DLL under Wine, is neither beside the DLL nor "
             "in the win32 build (run `make dist`)";
    return false;
  }
  return true;
}

bool ReadLoadedEffect(GstElement* effect, EffectInfo* info) {
  gchar** names = nullptr;
  gchar* name = nullptr;
  g_object_get(effect, "input-names", &names, "effect-name", &name, nullptr);
  const bool loaded = names != nullptr;
  if (loaded) {
    info->inputs.clear();
    for (gchar** entry = names; *entry; entry++) info->inputs.push_back(*entry);
    info->name = name ? name : "";
  }
  g_strfreev(names);
  g_free(name);
  return loaded;
}
