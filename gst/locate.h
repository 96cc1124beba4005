// Where the element finds the effect and the Windows host program when its
// properties leave them open.
#pragma once
#include <string>

// libvortafen.so: beside the element's own file (a copy placed there by
// hand), else where `cmake --install` put it or, for the element in the build
// tree, the build's own. Empty when none is there.
std::string DefaultPluginPath();

// vortafen-preview-host.exe for `dll`: `given` when set (empty when that file
// is missing), else beside the DLL, else the win32 build's. Empty when none.
std::string FindWineHost(const std::string& given, const std::string& dll);

