#include "setup/shortcuts.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>

#include "setup/paths.h"

namespace {

const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The shell saves to a wide path; a link path that does not convert whole
// into it is not saved.
const int kWideLinkPathSize = 260;

// Everything between opening the "Shell Folders" key and closing it, so
// that the caller closes the key once on every path.
bool SaveShortcutGroup(HKEY shellFolders) {
  // Holds the "Programs" folder, then the group folder built in place.
  char groupFolder[kPathBufferSize];
  DWORD dataSize = kPathReadLimit;
  if (RegQueryValueExA(shellFolders, "Programs", nullptr, nullptr, reinterpret_cast<BYTE*>(groupFolder),
                       &dataSize) != ERROR_SUCCESS) {
    return false;
  }
  if (!TakeQueriedPath(groupFolder, sizeof groupFolder, dataSize)) return false;

  char installFolder[kPathBufferSize];
  const bool installFolderRead =
      CurrentDirectoryWasRead(GetCurrentDirectoryA(kPathReadLimit, installFolder), kPathReadLimit);

  if (!JoinPath(groupFolder, sizeof groupFolder, groupFolder, kGroupFolderSuffix)) return false;
  // Fails harmlessly when the folder is there already; a folder that cannot
  // be made shows up as the first save failing.
  CreateDirectoryA(groupFolder, nullptr);

  // Without the install folder no target can be built whole: the chain
  // ends at its first shortcut.
  if (!installFolderRead) return false;

  for (const ShortcutRow& row : kShortcutRows) {
    char linkPath[kPathBufferSize];
    char targetPath[kPathBufferSize];
    // A shortcut whose paths do not fit counts as a failed save.
    if (!BuildShortcutPaths(groupFolder, installFolder, row, linkPath, targetPath)) return false;
    if (!CreateShortcut(linkPath, row.description, targetPath, installFolder)) return false;
  }
  return true;
}

}  // namespace

bool CreateShortcuts() {
  HKEY shellFolders;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE, &shellFolders) !=
      ERROR_SUCCESS) {
    return false;
  }
  const bool saved = SaveShortcutGroup(shellFolders);
  RegCloseKey(shellFolders);
  return saved;
}

bool CreateShortcut(const char* linkPath, const char* description, const char* targetPath,
                    const char* workingDirectory) {
  // COM lives only for this one shortcut.
  const HRESULT initialised = CoInitialize(nullptr);
  if (initialised != S_OK) {
    // S_FALSE: COM was up on this thread already. The call still counted,
    // and an uncounted start would keep COM up after the caller's own end.
    if (SUCCEEDED(initialised)) CoUninitialize();
    return false;
  }

  IShellLinkA* link = nullptr;
  if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                       reinterpret_cast<void**>(&link)) != S_OK) {
    CoUninitialize();
    return false;
  }
  IPersistFile* file = nullptr;
  if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) != S_OK) {
    link->Release();
    CoUninitialize();
    return false;
  }

  link->SetDescription(description);
  link->SetPath(targetPath);
  link->SetWorkingDirectory(workingDirectory);

  WCHAR wideLinkPath[kWideLinkPathSize];
  bool saved = false;
  if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wideLinkPath, kWideLinkPathSize) != 0) {
    saved = file->Save(wideLinkPath, TRUE) == S_OK;
  }

  file->Release();
  link->Release();
  CoUninitialize();
  return saved;
}
