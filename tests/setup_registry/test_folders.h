// Scratch folders, registry reads and a handle probe for the tests under
// Wine.
#pragma once

#include <windows.h>

#include <set>
#include <string>

// A fresh folder under the temp folder, named after `tag` and the process.
std::string MakeScratchFolder(const char* tag);

// Makes `parent` + "\" + a chain of sub-folders whose full path is exactly
// `length` characters, and returns it; empty when it cannot be made.
std::string MakeFolderOfLength(const std::string& parent, std::size_t length);

// Deletes a folder with everything in it; a missing folder is fine.
void RemoveTree(const std::string& path);

bool IsFile(const std::string& path);
bool IsFolder(const std::string& path);
bool Exists(const std::string& path);

std::string CurrentDirectory();

// One default (unnamed) registry value, read back as raw bytes.
struct DefaultValue {
  bool keyExists = false;
  bool valueExists = false;
  DWORD type = 0;
  std::string bytes;  // exactly as stored, the terminating zero included
};

DefaultValue ReadDefaultValue(HKEY root, const std::string& subKey);

// Sub-key and value counts of a key; both -1 when the key is missing.
struct KeyShape {
  long subKeys = -1;
  long values = -1;
};

KeyShape ReadKeyShape(HKEY root, const std::string& subKey);

// The handle values that the next 64 key openings get. Handles are given out
// lowest free first, so a handle that a routine leaves open shows up as a
// change between a probe before the call and one after it. (Wine does not
// count a process's handles for GetProcessHandleCount.)
std::set<HKEY> ProbeFreeHandles();
