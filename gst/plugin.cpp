// libgstvortafen.so: the GStreamer plug-in that holds the one element.
#include "gst/element.h"
#include "version.h"

#define PACKAGE "vortafen"

static gboolean InitPlugin(GstPlugin* plugin) { return RegisterVortafenElement(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vortafen,
                  "The Sound Reactive Mind Blurring effect as an audio visualizer", InitPlugin,
                  VORTAFEN_VERSION, "MIT/X11", "vortafen", "https://vortafen.example/")
