// WinMain's steps before the dialog that settle and record the install folder.
#pragma once
#include "setup/install_folder.h"

// HKEY_LOCAL_MACHINE key whose default value records the install folder.
#define INSTALL_LOCATION_KEY "SOFTWARE\\Brimtoll\\quorvantide"

// Makes the install folder the current directory and leaves its path in
// folder. A current directory too long for the buffer (260 characters or more)
// cannot be read, so it is kept as it is, folder is left empty, and the result
// is false; an empty folder is never a real path, so the empty string stands
// for "unknown" from here on.
bool SettleInstallFolder(char (&folder)[kFolderBufferSize]);

// Deletes the install-location key and makes it anew with folder as its
// default value (the path and its terminating zero). An unknown (empty) folder
// only deletes the key: a stale path from an earlier run would name an
// installation this run did not settle.
void RecordInstallFolder(const char* folder);
