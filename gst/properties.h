// The element's properties.
#pragma once
#include <gst/gst.h>

#include <string>

#include "gst/state.h"

// Installs the properties and their set and get functions on the class.
void InstallVortafenProperties(GObjectClass* objectClass);

// input-names and the texts have changed: their notify signals.
void NotifyLoaded(GstVortafen* self);

// An input's place in the loaded plug-in's InputNameTable, 0 for none.
int SelectorOf(const PluginLink& link, const std::string& name);
// The plug-in's input names, quoted, for a message.
std::string ListedNames(const PluginLink& link);
