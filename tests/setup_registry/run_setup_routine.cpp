// Runs one setup routine in a given install folder and leaves what it wrote
// in place, so that a script can read it back with tools of its own.
//
//   run_setup_routine register <install folder>
//       RegisterFileType with <install folder> as the current directory.
//   run_setup_routine shortcuts <programs folder> <install folder>
//       CreateShortcuts with the current user's "Programs" pointing at
//       <programs folder> for the call; the value it had is put back.
//
// Exit code: 0 when the routine ran (and CreateShortcuts returned true),
// 1 when CreateShortcuts returned false, 2 when the run could not be set up.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "setup/filetype.h"
#include "setup/shortcuts.h"

namespace {

const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool Enter(const char* folder) {
  if (SetCurrentDirectoryA(folder)) return true;
  std::fprintf(stderr, "cannot enter %s\n", folder);
  return false;
}

int RunShortcuts(const char* programsFolder, const char* installFolder) {
  HKEY key;
  if (RegCreateKeyA(HKEY_CURRENT_USER, kShellFoldersKey, &key) != ERROR_SUCCESS) return 2;
  DWORD type = 0;
  DWORD size = 0;
  const bool hadValue = RegQueryValueExA(key, "Programs", nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  std::vector<BYTE> saved(size + 1);
  if (hadValue) RegQueryValueExA(key, "Programs", nullptr, nullptr, saved.data(), &size);

  int result = 2;
  if (RegSetValueExA(key, "Programs", 0, REG_SZ, reinterpret_cast<const BYTE*>(programsFolder),
                     static_cast<DWORD>(std::strlen(programsFolder) + 1)) == ERROR_SUCCESS &&
      Enter(installFolder)) {
    result = CreateShortcuts() ? 0 : 1;
  }

  if (hadValue) {
    RegSetValueExA(key, "Programs", 0, type, saved.data(), size);
  } else {
    RegDeleteValueA(key, "Programs");
  }
  RegCloseKey(key);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "register") == 0) {
    if (!Enter(argv[2])) return 2;
    RegisterFileType();
    return 0;
  }
  if (argc == 4 && std::strcmp(argv[1], "shortcuts") == 0) {
    return RunShortcuts(argv[2], argv[3]);
  }
  std::fprintf(stderr,
               "usage: run_setup_routine register <install folder>\n"
               "       run_setup_routine shortcuts <programs folder> <install folder>\n");
  return 2;
}
