// Frames for the folder the user is in (`-o .`). Every other frames folder
// is written under a temporary name beside it and replaces it whole, but the
// current folder cannot be: its temporary folder would lie inside it (and
// count as a file other than frames), and replacing it would leave the
// user's shell in a folder that is gone. So its frames are written into a
// temporary folder inside it and moved up one by one at the end, each over
// the earlier frame of its name; earlier frames past the new last one go.
#pragma once
#include <string>

// Whether `path` names the current folder itself (".", "./", "../here", its
// full name), not through a symbolic link.
bool NamesCurrentFolder(const std::string& path);

// Moves the frames of the complete `tempFolder`, which lies in `folder`, into
// `folder` and removes `tempFolder`. The folder is looked at again first: it
// must hold nothing but frames of ours and `tempFolder`, or nothing is moved.
bool MoveFramesInPlace(const std::string& tempFolder, const std::string& folder, std::string* error);
