// Registers the host's ".zun" document type for the whole machine.
#pragma once

// Writes, under HKEY_LOCAL_MACHINE "Software\CLASSES", the extension key
// ".zun" and the class "quorvantide.file" with its icon and its
// "Open My File" command, both built from the current directory. Does
// nothing at all when ".zun" is registered already, by whatever program.
void RegisterFileType();
