// The default plug-in and the Windows host program on disk.
#include "host/locate.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef VORTAFEN_BUILD_PLUGIN
#define VORTAFEN_BUILD_PLUGIN ""
#endif
#ifndef VORTAFEN_INSTALLED_PLUGIN
#define VORTAFEN_INSTALLED_PLUGIN ""
#endif
#ifndef VORTAFEN_BUILD_WINE_HOST
#define VORTAFEN_BUILD_WINE_HOST ""
#endif

bool IsFile(const std::string& path) {
  struct stat info;
  // stat follows symbolic links, so a link counts by what it points to, and a dangling one fails
  // here.
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // For a file at the root substr(0, 0) would be empty, so "/x.so" gives "/" while "/a/x.so" gives
  // "/a".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ProgramFolder() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so one byte of the buffer is held back for the one stored
  // below.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  return FolderOf(path);
}

std::string BuildNativePlugin() { return VORTAFEN_BUILD_PLUGIN; }

std::string FindNativePlugin(const std::string& folder) {
  // The first regular file wins, so a copy in `folder` hides the later candidates.
  for (const std::string& candidate :
       {folder + "/libvortafen.so", folder + "/../plugin/libvortafen.so", BuildNativePlugin(),
        std::string(VORTAFEN_INSTALLED_PLUGIN)})
    if (IsFile(candidate)) return candidate;
  return "";
}

std::string FindWineHost(const std::string& dll, const std::string& given) {
  if (!given.empty()) return given;
  // A bare "x.dll" has the folder ".", so its host is looked for in the current directory first.
  for (const std::string& candidate :
       {FolderOf(dll) + "/vortafen-preview-host.exe", std::string(VORTAFEN_BUILD_WINE_HOST)})
    if (IsFile(candidate)) return candidate;
  return "";
}
