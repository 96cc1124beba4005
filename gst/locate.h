// Where the element finds the effect when its property leaves it open (the
// Windows host program: host/locate.h's FindWineHost).
#pragma once
#include <string>

// libvortafen.so: beside the element's own file (a copy placed there by
// hand), else where `cmake --install` put it or, for the element in the build
// tree, the build's own. Empty when none is there.
std::string DefaultPluginPath();

