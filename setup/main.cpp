// setup.exe: settles and records the install folder, registers the .zun
// document type, makes the Start-menu group, then shows the splash dialog.
// The command line is ignored: setup has no options.
#include <windows.h>

#include "setup/dialog.h"
#include "setup/filetype.h"
#include "setup/install_location.h"
#include "setup/shortcuts.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  char folder[kFolderBufferSize];
  SettleInstallFolder(folder);
  RecordInstallFolder(folder);
  RegisterFileType();
  CreateShortcuts();
  // 0 once the dialog has ended, -1 when it cannot be created.
  return int(DialogBoxParamA(instance, MAKEINTRESOURCEA(SETUP_DIALOG_ID), nullptr,
                             SetupDialogProc, 0));
}
