// The install-folder decision, without windows.h: WinMain reads the current
// directory and asks these functions what to do with it.
#pragma once
#include <cstddef>

enum {
  // GetCurrentDirectoryA's buffer: at most 259 characters and the zero.
  kFolderBufferSize = 260,
};

// True when the folder's path names the product ("quorvantide") anywhere, in
// any mix of case. Only "A" to "Z" are folded; every other byte, those of the
// ANSI code page above 127 included, must match exactly. The folder itself is
// not changed: the lower-cased copy lives in a search buffer of its own.
bool FolderNamesProduct(const char* folder);

enum class FolderStep {
  kKeepCurrent,   // the current directory is the install folder
  kTrySubFolder,  // try to step into subFolder, then read the directory again
};

// What WinMain does with the folder it read. A folder that names the product
// is kept. Any other gets "\quorvantide" appended by plain joining (a drive
// root "C:\" gives "C:\\quorvantide"). When the joined path would not fit the
// 260-byte buffer (a folder of more than 247 characters) the folder is kept:
// a sub-folder that long could never be read back as the current directory.
FolderStep DecideFolderStep(const char* folder, char (&subFolder)[kFolderBufferSize]);
