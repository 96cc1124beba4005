// The mapped file of a module and of a descriptor, by /proc/self/maps.
#include "host/loaded_module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

bool MapsLineHolds(const std::string& line, uintptr_t address, MappedFile* file) {
  // start-end perms offset major:minor inode [path], the numbers in hex but
  // the inode, which is decimal.
  unsigned long long start = 0, end = 0, offset = 0, inode = 0;
  unsigned major = 0, minor = 0;
  char perms[8];
  if (sscanf(line.c_str(), "%llx-%llx %7s %llx %x:%x %llu", &start, &end, perms, &offset, &major, &minor, &inode) != 7)
    return false;
  if (address < start || address >= end || inode == 0) return false;
  file->device = uint64_t(major) << 32 | minor;
  file->inode = inode;
  return true;
}

static bool FileMappedAt(const void* address, MappedFile* file) {
  FILE* maps = fopen("/proc/self/maps", "re");
  if (!maps) return false;
  bool found = false;
  char buffer[4096 + 256];  // a path is at most PATH_MAX
  while (!found && fgets(buffer, sizeof buffer, maps))
    found = MapsLineHolds(buffer, reinterpret_cast<uintptr_t>(address), file);
  fclose(maps);
  return found;
}

bool ModuleFile(void* library, MappedFile* file) {
  struct link_map* map = nullptr;
  if (!library || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_ld) return false;
  // The dynamic section lies in the module's own file-backed mapping.
  return FileMappedAt(map->l_ld, file);
}

bool DescriptorFile(int fd, MappedFile* file) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* mapping = mmap(nullptr, page, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapping == MAP_FAILED) return false;
  const bool found = FileMappedAt(mapping, file);
  munmap(mapping, page);
  return found;
}

bool ModuleIsFile(void* library, int fd) {
  MappedFile module, wanted;
  return ModuleFile(library, &module) && DescriptorFile(fd, &wanted) && module == wanted;
}
