// Whether a file can be handed to the loader at all. A shared object cut
// short still maps, and the first touch of a page past its end is a SIGBUS
// inside dlopen, long before any error could be returned; so the headers are
// read first and every part they place in the file must lie within it. The
// same for a DLL before Wine is started for it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads `size` bytes at `offset`; false when the file has fewer.
typedef std::function<bool(uint64_t offset, void* into, size_t size)> ReadAt;

// Empty when the ELF shared object of `fileSize` bytes is whole: its header,
// program and section headers, every loaded segment and every section with
// contents lie within the file. Else the reason, in a few words.
std::string SharedObjectFault(const ReadAt& read, uint64_t fileSize);

// The same for a Windows DLL: the MZ and PE headers, the section table and
// each section's raw data.
std::string WindowsDllFault(const ReadAt& read, uint64_t fileSize);

// Empty when `path` names a readable regular file whose headers are whole
// (SharedObjectFault, or WindowsDllFault for `isDll`); else one line naming
// the path: what it is (a folder, a device, ...) or why it cannot load.
std::string PluginFileFault(const std::string& path, bool isDll);
