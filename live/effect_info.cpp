#include "live/effect_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/link.h"

#ifndef VORTAFEN_BUILD_PLUGIN
#define VORTAFEN_BUILD_PLUGIN ""
#endif
#ifndef VORTAFEN_BUILD_WINE_HOST
#define VORTAFEN_BUILD_WINE_HOST ""
#endif

static bool IsFile(const std::string& path) {
  struct stat status;
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

static std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

static std::string ProgramFolder() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  return FolderOf(path);
}

// Beside the program (an installed copy), then the build tree it came from.
static std::string FindNativePlugin() {
  const std::string here = ProgramFolder();
  for (const std::string& candidate :
       {here + "/libvortafen.so", here + "/../plugin/libvortafen.so", std::string(VORTAFEN_BUILD_PLUGIN)})
    if (IsFile(candidate)) return candidate;
  return "";
}

static std::string FindWineHost(const std::string& dll) {
  for (const std::string& candidate :
       {FolderOf(dll) + "/vortafen-preview-host.exe", std::string(VORTAFEN_BUILD_WINE_HOST)})
    if (IsFile(candidate)) return candidate;
  return "";
}

bool ReadEffectInfo(const std::string& pluginPath, EffectInfo* info, std::string* error) {
  *info = EffectInfo();
  info->pluginPath = pluginPath.empty() ? FindNativePlugin() : pluginPath;
  if (info->pluginPath.empty()) {
    *error = "libvortafen.so is not beside the program nor in its build tree; give --plugin";
    return false;
  }
  if (!IsFile(info->pluginPath)) {
    *error = info->pluginPath + ": no such plug-in file";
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
