// Where our hosts find the effect and the Windows host program when the user
// names neither: beside the program (an installed copy), else in the build
// tree it came from. The build's own paths are compiled in.
#pragma once
#include <string>

// True for a regular file (or a link to one).
bool IsFile(const std::string& path);

// The folder part of a path: "." for a bare name, "/" for a file at the root.
std::string FolderOf(const std::string& path);

// The folder of the running program.
std::string ProgramFolder();

// libvortafen.so in `folder` or in the build tree's plugin/ beside it, else
// the build's own, else (an installed program) the private folder's. Empty
// when none is there.
std::string FindNativePlugin(const std::string& folder);

// The build's own libvortafen.so, whether or not it is there.
std::string BuildNativePlugin();

// The Windows host program for `dll`: `given` when the user named one (as
// given: whether it runs is for the start to say, naming it), else
// vortafen-preview-host.exe beside the DLL, else the win32 build's. Empty
// when none is named and none is there. The one search of every host.
std::string FindWineHost(const std::string& dll, const std::string& given = std::string());
