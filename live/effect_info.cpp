#include "live/effect_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/link.h"
#include "host/locate.h"

bool ReadEffectInfo(const std::string& pluginPath, EffectInfo* info, std::string* error) {
  *info = EffectInfo();
  info->pluginPath = pluginPath.empty() ? FindNativePlugin(ProgramFolder()) : pluginPath;
  if (info->pluginPath.empty()) {
    *error = "libvortafen.so is not beside the program nor in its build tree; give --plugin";
    return false;
  }
  // Missing, a folder or a device: PluginFileProblem says which. (A file cut
  // short is refused when the link opens, before anything maps it.)
  if (!IsFile(info->pluginPath)) {
    *error = PluginFileProblem(info->pluginPath);
    return false;
  }
  std::string wineHost;
  if (IsWindowsDll(info->pluginPath)) {
    wineHost = FindWineHost(info->pluginPath);
    if (wineHost.empty()) {
      *error = "vortafen-preview-host.exe, which runs a DLL under Wine, is neither beside the DLL nor "
               "in the win32 build (run `make dist`)";
      return false;
    }
  }
  PluginLink link;
  bool opened = OpenPluginLink(info->pluginPath, wineHost, &link, error);
  if (opened) {
    info->inputs = link.names;
    if (link.viaWine)
      info->name = info->pluginPath.substr(info->pluginPath.find_last_of('/') + 1);
    else
      info->name = link.session.info->nameText ? link.session.info->nameText : "";
  }
  ClosePluginLink(&link);
  if (opened && info->inputs.empty()) {
    *error = info->pluginPath + ": the plug-in names no input";
    return false;
  }
  return opened;
}
