// The default plug-in and the Windows host program, as the preview finds them.
#include "gst/locate.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#ifndef VORTAFEN_BUILD_PLUGIN
#define VORTAFEN_BUILD_PLUGIN ""
#endif
#ifndef VORTAFEN_BUILD_GST_DIR
#define VORTAFEN_BUILD_GST_DIR ""
#endif
#ifndef VORTAFEN_INSTALLED_PLUGIN
#define VORTAFEN_INSTALLED_PLUGIN ""
#endif
#ifndef VORTAFEN_BUILD_WINE_HOST
#define VORTAFEN_BUILD_WINE_HOST ""
#endif

bool IsFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string real = resolved;
  free(resolved);
  return real;
}

// The folder of the file this code was loaded from: the element's library,
// or a test program that links the element in.
static std::string ElementFolder() {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&ElementFolder), &info) || !info.dli_fname) return "";
  return FolderOf(RealPath(info.dli_fname));
}

std::string DefaultPluginPath() {
  const std::string folder = ElementFolder();
  // An element in the build tree must not pick up an older installed effect.
  const bool inBuildTree = !folder.empty() && folder == RealPath(VORTAFEN_BUILD_GST_DIR);
  for (const std::string& candidate :
       {folder.empty() ? std::string() : folder + "/libvortafen.so",
        std::string(inBuildTree ? VORTAFEN_BUILD_PLUGIN : VORTAFEN_INSTALLED_PLUGIN),
        std::string(VORTAFEN_BUILD_PLUGIN)})
    if (IsFile(candidate)) return candidate;
  return "";
}

std::string FindWineHost(const std::string& given, const std::string& dll) {
  if (!given.empty()) return IsFile(given) ? given : "";
  for (const std::string& candidate :
       {FolderOf(dll) + "/vortafen-preview-host.exe", std::string(VORTAFEN_BUILD_WINE_HOST)})
    if (IsFile(candidate)) return candidate;
  return "";
}
