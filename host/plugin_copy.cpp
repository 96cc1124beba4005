// Private copies of a native plug-in, loaded with plain dlopen.
//
// Not dlmopen(LM_ID_NEWLM): a new namespace loads a C library of its own,
// whose static TLS glibc does not give back when namespaces close out of
// order, so a process could load about twelve copies in its whole life, and
// each left about 4 KB behind.
#include "host/plugin_copy.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "host/loaded_module.h"
#include "host/plugin_file.h"

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // Linux 6.3: the memfd may be mapped for execution
#endif

// A memfd that may hold code. Since Linux 6.3 a system can make memfds
// non-executable unless asked (vm.memfd_noexec = 1) or refuse executable ones
// (= 2); older kernels know no MFD_EXEC and answer EINVAL.
static int CodeMemfd() {
  const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  int fd = memfd_create("vortafen plug-in copy", flags | MFD_EXEC);
  if (fd < 0 && errno == EINVAL) fd = memfd_create("vortafen plug-in copy", flags);
  return fd;
}

// An unnamed file in `folder`: O_TMPFILE, or a name taken and removed at once.
static int UnlinkedFile(const std::string& folder) {
  int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0700);
  if (fd >= 0) return fd;
  std::string name = folder + "/vortafen-copy-XXXXXX";
  fd = mkostemp(&name[0], O_CLOEXEC);
  if (fd >= 0) unlink(name.c_str());
  return fd;
}

// Writes the whole of `from` (from its start, whatever its position) into
// `to`; the errno text on failure.
static std::string CopyBytes(int from, int to) {
  char block[64 * 1024];
  for (off_t at = 0;;) {
    ssize_t got = pread(from, block, sizeof block, at);
    if (got == 0) return "";
    if (got < 0) {
      if (errno == EINTR) continue;
      return strerror(errno);
    }
    at += got;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? strerror(errno) : "short write";
      done += put;
    }
  }
}

// A copy of `source` in `fd`, checked as the file itself was before it was
// loaded: the copy, not the file, is what gets mapped, and the file may have
// changed since.
static std::string FillCopy(int source, int fd) {
  std::string problem = CopyBytes(source, fd);
  if (!problem.empty()) return problem;
  struct stat info;
  if (fstat(fd, &info) != 0) return strerror(errno);
  problem = SharedObjectFault(
      [fd](uint64_t offset, void* into, size_t size) {
        return pread(fd, into, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
      },
      static_cast<uint64_t>(info.st_size));
  if (!problem.empty()) return problem;
  // Nobody can change the code under the module (only memfds take seals).
  fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return "";
}

static bool NameIsTaken(const std::string& name) {
  void* present = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (present) dlclose(present);
  return present != nullptr;
}

// Loads the copy in `fd` (which it takes over: closed on failure); the
// reason on failure.
static std::string LoadFrom(int fd, int source, PluginCopy* copy) {
  std::string problem = FillCopy(source, fd);
  if (!problem.empty()) {
    close(fd);
    return "cannot copy: " + problem;
  }
  // A module that another library of this process loaded from a descriptor
  // and closed since keeps the name /proc/self/fd/N, and dlopen hands that
  // module to whoever asks for the name again: the copy moves on to a higher
  // number while the taken ones are held, so that it is not given one again.
  std::vector<int> taken;
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  while (fd >= 0 && NameIsTaken(name)) {
    taken.push_back(fd);
    fd = fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
    name = "/proc/self/fd/" + std::to_string(fd);
  }
  for (int number : taken) close(number);
  if (fd < 0) return std::string("no free descriptor: ") + strerror(errno);
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* said = dlerror();
    close(fd);
    return said ? said : "dlopen failed";
  }
  // The loader may still have taken another module for the name (one loaded
  // under it on another thread since the look): only the copy's own will do.
  if (!ModuleIsFile(library, fd)) {
    dlclose(library);
    close(fd);
    return name + " named another module";
  }
  copy->library = library;
  copy->fd = fd;
  return "";
}

bool LoadPluginCopy(const std::string& file, int source, PluginCopy* copy, std::string* error) {
  *copy = PluginCopy();
  int opened = -1;
  if (source < 0) {
    opened = source = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
      *error = "cannot copy " + file + ": " + strerror(errno);
      return false;
    }
  }
  // Each place's reason, for the error when none will do.
  std::vector<std::string> tried;
  int fd = CodeMemfd();
  std::string problem = fd < 0 ? std::string("memfd_create: ") + strerror(errno) : LoadFrom(fd, source, copy);
  if (!problem.empty()) {
    tried.push_back("in a memfd: " + problem);
    // A memfd whose code the system does not map (or no memfd at all): a
    // file on disk, which a noexec mount may refuse as well.
    const char* tmp = getenv("TMPDIR");
    std::vector<std::string> folders = {"/tmp"};
    if (tmp && *tmp && std::string(tmp) != "/tmp") folders.insert(folders.begin(), tmp);
    for (const std::string& folder : folders) {
      fd = UnlinkedFile(folder);
      problem = fd < 0 ? std::string(strerror(errno)) : LoadFrom(fd, source, copy);
      if (problem.empty()) break;
      tried.push_back("in " + folder + ": " + problem);
    }
  }
  if (opened >= 0) close(opened);
  if (!problem.empty()) {
    *error = "";
    for (const std::string& place : tried) *error += (error->empty() ? "" : "; ") + place;
    return false;
  }
  return true;
}

void UnloadPluginCopy(PluginCopy* copy) {
  if (copy->library) {
    dlclose(copy->library);
    // A module the loader keeps for good (a library that defines a unique
    // symbol, STB_GNU_UNIQUE, first in the process is never unloaded) keeps
    // its name, and the next copy handed the same descriptor number would be
    // handed that module: such a copy's descriptor stays open.
    const std::string name = "/proc/self/fd/" + std::to_string(copy->fd);
    if (void* still = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      dlclose(still);
      *copy = PluginCopy();
      return;
    }
  }
  if (copy->fd >= 0) close(copy->fd);
  *copy = PluginCopy();
}
