#include "setup/dialog.h"

#include <cstdlib>
#include <cstring>

#include "setup/notice.h"
#include "setup/web_command.h"

// The host name alone is the caption of button 1001; with "www." in front it
// would not fit the button in the dialog font.
const char makerWebAddress[] = "http://brimtoll.example/";

// The text box's contents, written afresh for each dialog: appending, as
// to an empty buffer at start-up, would repeat the notice in every later
// dialog of the same process.
static char noticeBuffer[65536];
static_assert(sizeof kNoticeText <= sizeof noticeBuffer, "the notice fits its buffer");

INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      memcpy(noticeBuffer, kNoticeText, sizeof kNoticeText);
      SetDlgItemTextA(dialog, NOTICE_BOX_ID, noticeBuffer);
      break;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case RUN_BUTTON_ID: {
          char commandLine[] = "quorvantide.exe";
          RunProgram(commandLine);
          break;
        }
        case WEB_BUTTON_ID:
          OpenWebPage(makerWebAddress);
          break;
        case EXIT_BUTTON_ID:
          EndDialog(dialog, 0);
          break;
      }
      break;
    case WM_CLOSE:
      EndDialog(dialog, 0);
      break;
  }
  return FALSE;
}

BOOL RunProgram(char* commandLine) {
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  BOOL started = CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE,
                                CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process);
  if (started) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  return started;
}

// Most templates fit the first 511 bytes. A longer one is read again into a
// buffer of the size the first query reported (one byte more, so that a value
// stored without its zero still ends in one), and the command line gets room
// for the whole template and the address.
void OpenWebPage(const char* address) {
  HKEY key;
  if (RegOpenKeyA(HKEY_CLASSES_ROOT, "file\\shell\\open\\command", &key) != ERROR_SUCCESS) return;
  char shortTemplate[512] = {};
  char* longTemplate = nullptr;
  const char* commandTemplate = shortTemplate;
  LONG size = sizeof shortTemplate - 1;
  LONG status = RegQueryValueA(key, nullptr, shortTemplate, &size);
  if (status == ERROR_MORE_DATA && size > 0) {
    longTemplate = static_cast<char*>(calloc(size_t(size) + 1, 1));
    status = longTemplate ? RegQueryValueA(key, nullptr, longTemplate, &size) : ERROR_OUTOFMEMORY;
    commandTemplate = longTemplate;
  }
  if (status == ERROR_SUCCESS) {
    size_t capacity = WebCommandCapacity(commandTemplate, address);
    char* commandLine = static_cast<char*>(malloc(capacity));
    if (commandLine && BuildWebCommand(commandTemplate, address, commandLine, capacity))
      RunProgram(commandLine);
    free(commandLine);
  }
  free(longTemplate);
  RegCloseKey(key);
}
