// A private copy of a native plug-in: the same bytes as a file of their own,
// which dlopen takes as a module of its own in the process's main namespace.
//
// The loader hands a second dlopen of one file (by device and inode, whatever
// the path) the module it already has, with the module's values and
// per-thread state. A copy in an anonymous memory file (memfd) is another
// file to the loader, so it is mapped and relocated afresh: its values start
// as after a fresh load, while it shares the process's C library, its thread
// list and its TLS, and needs nothing that runs out. dlclose and closing the
// copy give everything back.
#pragma once
#include <string>

struct PluginCopy {
  void* library = nullptr;  // the dlopen handle
  int fd = -1;              // the copy; its /proc/self/fd path is the module's name
};

// Copies `file` (read from `source` when that is an open descriptor of it,
// which then names the file that was checked even after the path has been
// given to another) and loads the copy with RTLD_NOW | RTLD_LOCAL, checking
// that the module the loader hands back is the copy's. False with one line
// in *error, naming each place tried and why it would not do, when no copy
// can be made or loaded. The copy is made in a memfd, or where the system
// refuses code from one (memfd_create missing, or an executable memfd
// forbidden), in an unlinked file in $TMPDIR, then /tmp.
bool LoadPluginCopy(const std::string& file, int source, PluginCopy* copy, std::string* error);

// dlclose, then the copy's file. The name /proc/self/fd/N stays the module's
// while it is loaded: the loader takes a path it already knows for that
// module, so the descriptor is not closed (and its number handed to the next
// copy) while the module is still there.
void UnloadPluginCopy(PluginCopy* copy);
