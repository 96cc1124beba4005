// The setup dialog and the two routines that start processes from it. The
// resource ids are shared with resources.rc, which is why they are macros.
#pragma once

#define SETUP_DIALOG_ID 101
#define SPLASH_BITMAP_ID 103
#define RUN_BUTTON_ID 1000
#define WEB_BUTTON_ID 1001
#define EXIT_BUTTON_ID 1002
#define NOTICE_BOX_ID 1003
#define WEB_BUTTON_TEXT "brimtoll.example"

#ifndef RC_INVOKED
#include <windows.h>

// The maker's home page; button 1001 shows its host name, WEB_BUTTON_TEXT.
extern const char makerWebAddress[];

// Ends the dialog with 0 on "exit setup" and on the close command only;
// Escape's IDCANCEL (2) and every other command leave it open. Returns FALSE
// for every message, WM_INITDIALOG included, so no control gets the focus.
INT_PTR CALLBACK SetupDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Starts commandLine as a new process and closes its handles at once; setup
// neither waits for it nor keeps track of it. CreateProcessA may write into
// the command line, so it must be writable.
BOOL RunProgram(char* commandLine);

// Opens address with the command registered under HKEY_CLASSES_ROOT
// "file\shell\open\command", its first "%" and the character after it giving
// way to the address. Starts nothing when the key is missing, cannot be read,
// or its template holds no "%". Templates of any length are read whole.
void OpenWebPage(const char* address);
#endif
