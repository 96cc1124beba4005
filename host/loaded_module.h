// Which file a loaded module was mapped from. A link must know that the
// module dlopen handed it is the one of the file it claimed: the loader
// matches a loaded module by its path name before it looks at the file, so a
// path whose file was replaced, or a /proc/self/fd/N name that another
// library's module still carries, gets the module already there.
//
// Both sides are compared as /proc/self/maps names them (its device and
// inode), the module's mapping against a mapping of the claimed file made for
// the purpose: stat's device is not always the mapping's (btrfs subvolumes,
// overlay mounts), but two mappings of one file always agree.
#pragma once
#include <cstdint>
#include <string>

struct MappedFile {
  uint64_t device = 0;  // major << 32 | minor
  uint64_t inode = 0;
};

inline bool operator==(const MappedFile& a, const MappedFile& b) {
  return a.device == b.device && a.inode == b.inode;
}

// One line of /proc/self/maps: true, with its file, when the line's range
// holds `address` and the mapping is of a file (inode not 0).
bool MapsLineHolds(const std::string& line, uintptr_t address, MappedFile* file);

// The file a dlopen handle's module was mapped from; false when it cannot
// be told.
bool ModuleFile(void* library, MappedFile* file);

// The file open at `fd`, as a mapping of it is named; false when it cannot
// be mapped.
bool DescriptorFile(int fd, MappedFile* file);

// True when the module `library` is the file open at `fd`; false when it is
// another file's or cannot be told.
bool ModuleIsFile(void* library, int fd);
