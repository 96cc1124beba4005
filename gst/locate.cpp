// The default plug-in for the element: the host's search, from the element's
// own folder, with the installed effect in between.
#include "gst/locate.h"

#include <dlfcn.h>
#include <stdlib.h>

#include "host/locate.h"

#ifndef VORTAFEN_BUILD_GST_DIR
#define VORTAFEN_BUILD_GST_DIR ""
#endif
#ifndef VORTAFEN_INSTALLED_PLUGIN
#define VORTAFEN_INSTALLED_PLUGIN ""
#endif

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
        inBuildTree ? BuildNativePlugin() : std::string(VORTAFEN_INSTALLED_PLUGIN), BuildNativePlugin()})
    if (IsFile(candidate)) return candidate;
  return "";
}
