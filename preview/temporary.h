// Temporary names for outputs: made beside the output (so the final rename
// stays within one file system), unique per run (two renders to one name
// never share one), hidden, and never derived from the user's own
// "FILE.part" or any other name the user may hold.
#pragma once
#include <string>

// Creates an empty file `<folder of finalPath>/.vortafen-preview-XXXXXX`,
// with the permissions a new file gets (the umask's), and names it in
// *tempPath. False with the system's reason (strerror) in *error. With `fd`,
// the file stays open for writing there (close-on-exec); else it is closed.
bool CreateTemporaryFile(const std::string& finalPath, std::string* tempPath, std::string* error,
                         int* fd = nullptr);

// The same for a folder.
bool CreateTemporaryFolder(const std::string& finalPath, std::string* tempPath, std::string* error);
