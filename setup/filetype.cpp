#include "setup/filetype.h"

#include <windows.h>

#include "setup/paths.h"

namespace {

const char kExtensionKey[] = "Software\\CLASSES\\.zun";
const char kClassKey[] = "Software\\CLASSES\\quorvantide.file";
// Creating it brings the "Shell" key between into being, without a value:
// "Open My File" is offered but not made the default verb.
const char kVerbKey[] = "Software\\CLASSES\\quorvantide.file\\Shell\\Open My File";
const char kClassName[] = "quorvantide.file";
// The class name's length without its zero. RegSetValueA stores a REG_SZ
// string up to and with its zero whatever size it is told.
const DWORD kClassNameSize = 16;

// Reads the current directory into value and appends suffix there. Each
// value gets its own read. False when the directory does not fit the read
// limit or the whole value does not fit the buffer: such a value is not
// written at all, since a cut-off path would name another program.
bool BuildInstallValue(char (&value)[kPathBufferSize], const char* suffix) {
  const DWORD length = GetCurrentDirectoryA(kPathReadLimit, value);
  if (!CurrentDirectoryWasRead(length, kPathReadLimit)) return false;
  return JoinPath(value, sizeof value, value, suffix);
}

}  // namespace

void RegisterFileType() {
  HKEY extensionKey;
  // Any existing ".zun" wins, complete or not and whoever wrote it.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kExtensionKey, 0, KEY_QUERY_VALUE, &extensionKey) == ERROR_SUCCESS) {
    RegCloseKey(extensionKey);
    return;
  }
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kExtensionKey, &extensionKey) == ERROR_SUCCESS) {
    RegSetValueA(extensionKey, nullptr, REG_SZ, kClassName, kClassNameSize);
    RegCloseKey(extensionKey);
  }

  HKEY classKey;
  if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kClassKey, &classKey) != ERROR_SUCCESS) return;
  RegSetValueA(classKey, nullptr, REG_SZ, kClassName, kClassNameSize);

  char iconValue[kPathBufferSize];
  if (BuildInstallValue(iconValue, kZunIconSuffix)) {
    RegSetValueA(classKey, "DefaultIcon", REG_SZ, iconValue, kPathReadLimit);
  }

  // The command is built before its verb key is made, so that a command
  // that does not fit leaves no "Open My File" verb that would run nothing.
  char commandValue[kPathBufferSize];
  if (BuildInstallValue(commandValue, kZunCommandSuffix)) {
    HKEY verbKey;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, kVerbKey, &verbKey) == ERROR_SUCCESS) {
      RegSetValueA(verbKey, "Command", REG_SZ, commandValue, kPathReadLimit);
      RegCloseKey(verbKey);
    }
  }

  RegCloseKey(classKey);
}
