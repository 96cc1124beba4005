// The Start-menu group "quorvantide" and its four shortcuts.
#pragma once

// Makes the group folder in the current user's "Programs" folder and saves
// the four shortcuts into it, pointing into the current directory. Returns
// true when all four were saved; stops at the first one that fails.
bool CreateShortcuts();

// Saves one shortcut file through the shell's link object. The texts are in
// the ANSI code page. Returns true when the file was saved.
bool CreateShortcut(const char* linkPath, const char* description, const char* targetPath,
                    const char* workingDirectory);
