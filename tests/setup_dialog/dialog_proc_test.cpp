// SetupDialogProc driven with messages, on the dialog built from setup.exe's
// own template: which commands end the dialog and what the text box shows.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "setup/dialog.h"
#include "setup/notice.h"
#include "tests/setup_dialog/win32_support.h"

namespace {

// The template is taken from setup.exe, loaded as data; the picture control
// looks for bitmap 103 in this test program, finds none and stays empty.
struct Dialog {
  HMODULE setup = LoadLibraryExA((ProgramFolder() + "\\setup.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HWND window = nullptr;
  Dialog() {
    if (!setup) return;
    HRSRC found = FindResourceExA(setup, MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(SETUP_DIALOG_ID),
                                  MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH));
    if (!found) return;
    auto dialogTemplate = static_cast<LPCDLGTEMPLATEA>(LockResource(LoadResource(setup, found)));
    window = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), dialogTemplate, nullptr, SetupDialogProc, 0);
    if (window) ShowWindow(window, SW_SHOWNORMAL);
  }
  ~Dialog() {
    if (window) DestroyWindow(window);
    if (setup) FreeLibrary(setup);
  }
};

struct CommandCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  bool ends;
};

TEST(SetupDialogProc, OnlyExitSetupAndTheCloseCommandEndTheDialog) {
  const CommandCase cases[] = {
      {"Escape's IDCANCEL", WM_COMMAND, IDCANCEL, false},
      {"IDOK", WM_COMMAND, IDOK, false},
      {"text box notification", WM_COMMAND, MAKEWPARAM(NOTICE_BOX_ID, EN_SETFOCUS), false},
      {"exit setup", WM_COMMAND, EXIT_BUTTON_ID, true},
      {"exit setup with a notification code", WM_COMMAND, MAKEWPARAM(EXIT_BUTTON_ID, BN_CLICKED), true},
      {"close command", WM_CLOSE, 0, true},
      {"system close command", WM_SYSCOMMAND, SC_CLOSE, true},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog;
    ASSERT_NE(dialog.window, nullptr);
    ASSERT_TRUE(IsWindowVisible(dialog.window));
    SendMessageA(dialog.window, c.message, c.wParam, 0);
    // EndDialog hides the dialog at once and ends a modal loop.
    EXPECT_EQ(!IsWindowVisible(dialog.window), c.ends);
  }
}

TEST(SetupDialogProc, ShowsTheNoticeOnceAndReturnsFalse) {
  Dialog dialog;
  ASSERT_NE(dialog.window, nullptr);
  char text[4096] = {};
  GetDlgItemTextA(dialog.window, NOTICE_BOX_ID, text, sizeof text);
  EXPECT_STREQ(text, kNoticeText);
  EXPECT_EQ(SetupDialogProc(dialog.window, WM_COMMAND, IDCANCEL, 0), FALSE);
  EXPECT_EQ(SetupDialogProc(dialog.window, WM_TIMER, 0, 0), FALSE);
}

}  // namespace
