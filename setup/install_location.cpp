/*
 * Moves the process into the install folder and writes a folder's path to the registry. An empty
 * string carries a failed read from the first step to the second, so the buffer is emptied
 * whenever the directory cannot be read.
 */
#include "setup/install_location.h"

#include <windows.h>

#include <cstring>

#include "setup/paths.h"

static bool ReadCurrentDirectory(char (&folder)[kFolderBufferSize]) {
  DWORD reported = GetCurrentDirectoryA(kFolderBufferSize, folder);
  if (CurrentDirectoryWasRead(reported, kFolderBufferSize)) return true;
  folder[0] = 0;
  return false;
}

bool SettleInstallFolder(char (&folder)[kFolderBufferSize]) {
  if (!ReadCurrentDirectory(folder)) return false;
  char subFolder[kFolderBufferSize];
  if (DecideFolderStep(folder, subFolder) == FolderStep::kKeepCurrent) return true;
  // A missing sub-folder leaves the directory where it was; the second read
  // reports whichever directory is current now.
  SetCurrentDirectoryA(subFolder);
  return ReadCurrentDirectory(folder);
}

void RecordInstallFolder(const char* folder) {
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, INSTALL_LOCATION_KEY);
  if (!folder[0]) return;
  HKEY key;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, INSTALL_LOCATION_KEY, &key) != ERROR_SUCCESS) return;
  // REG_SZ data counts its terminating zero, so a path of 4 characters is stored as 5 bytes.
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                 DWORD(strlen(folder) + 1));
  RegCloseKey(key);
}
