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

// Writes the whole of `from` into `to`; the errno text on failure.
static std::string CopyBytes(int from, int to) {
  char block[64 * 1024];
  for (;;) {
    ssize_t got = read(from, block, sizeof block);
    if (got == 0) return "";
    if (got < 0) {
      if (errno == EINTR) continue;
      return strerror(errno);
    }
    for (ssize_t done = 0; done < got;) {
      ssize_t put = write(to, block + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return put < 0 ? strerror(errno) : "short write";
      done += put;
    }
  }
}

// A copy of `file` in `fd`, checked as the file itself was before it was
// loaded: the copy, not the file, is what gets mapped, and the file may have
// changed since.
static std::string FillCopy(const std::string& file, int fd) {
  int source = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return strerror(errno);
  std::string problem = CopyBytes(source, fd);
  close(source);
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

static bool LoadFrom(int fd, const std::string& file, PluginCopy* copy, std::string* error) {
  std::string problem = FillCopy(file, fd);
  if (!problem.empty()) {
    close(fd);
    *error = "cannot copy " + file + ": " + problem;
    return false;
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* said = dlerror();
    close(fd);
    *error = said ? said : "dlopen failed";
    return false;
  }
  copy->library = library;
  copy->fd = fd;
  return true;
}

bool LoadPluginCopy(const std::string& file, PluginCopy* copy, std::string* error) {
  *copy = PluginCopy();
  int fd = CodeMemfd();
  if (fd >= 0 && LoadFrom(fd, file, copy, error)) return true;
  // A memfd whose code the system does not map (or no memfd at all): a file
  // on disk, which a noexec mount may refuse as well.
  std::string memfdProblem = fd < 0 ? std::string("memfd_create: ") + strerror(errno) : *error;
  const char* tmp = getenv("TMPDIR");
  std::vector<std::string> folders = {"/tmp"};
  if (tmp && *tmp && std::string(tmp) != "/tmp") folders.insert(folders.begin(), tmp);
  for (const std::string& folder : folders) {
    fd = UnlinkedFile(folder);
    if (fd >= 0 && LoadFrom(fd, file, copy, error)) return true;
    if (fd < 0) *error = folder + ": " + strerror(errno);
  }
  *error = memfdProblem + "; " + *error;
  return false;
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
