// readlink, stat and pathconf for the output's name.
#include "preview/output_target.h"

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

// As many links as the kernel follows before it says ELOOP.
static const int kMostLinks = 40;

static std::string FolderPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool CheckNameLength(const std::string& name, const std::string& path, std::string* error) {
  long mostName = pathconf(FolderPart(path).c_str(), _PC_NAME_MAX);
  if (mostName <= 0) mostName = NAME_MAX;
  size_t start = 0;
  bool tooLong = path.size() >= PATH_MAX;
  while (!tooLong && start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    tooLong = static_cast<long>(end - start) > mostName;
    start = end + 1;
  }
  if (tooLong) *error = "cannot write " + name + ": " + strerror(ENAMETOOLONG);
  return !tooLong;
}

bool ResolveOutputTarget(const std::string& name, OutputTarget* target, std::string* error) {
  std::string path = name;
  for (int hops = 0;; hops++) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (hops == kMostLinks) {
      *error = "cannot write " + name + ": " + strerror(ELOOP);
      return false;
    }
    std::vector<char> link(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1);
    ssize_t length = readlink(path.c_str(), link.data(), link.size() - 1);
    if (length < 0) {
      *error = "cannot write " + name + ": " + strerror(errno);
      return false;
    }
    std::string points(link.data(), static_cast<size_t>(length));
    // A relative target is relative to the link's own folder.
    path = points[0] == '/' ? points : FolderPart(path) + "/" + points;
  }
  target->path = path;
  if (!CheckNameLength(name, path, error)) return false;
  struct stat info;
  target->exists = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  target->mode = target->exists ? info.st_mode & 07777 : 0;
  // cp's test is access(); root passes it for every file, but a file that
  // no one may write is one its owner has marked as not to be replaced.
  if (target->exists && (access(path.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0)) {
    *error = "cannot write " + name + ": " + strerror(EACCES) + " (the file is read-only)";
    return false;
  }
  return true;
}

std::string EscapeControls(const std::string& text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c == '\n') shown += "\\n";
    else if (c == '\t') shown += "\\t";
    else if (c == '\r') shown += "\\r";
    else if (c < 0x20 || c == 0x7f) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}
