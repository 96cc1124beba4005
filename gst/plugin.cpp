// libgstvortafen.so: the GStreamer plug-in that holds the one element.
#include "gst/element.h"

#define PACKAGE "vortafen"
#ifndef VERSION
#define VERSION "1.0"
#endif

static gboolean InitPlugin(GstPlugin* plugin) { return RegisterVortafenElement(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, vortafen,
                  "The Sound Reactive Mind Blurring effect as an audio visualizer", InitPlugin,
                  VERSION, "Proprietary", "vortafen", "http://www.brimtoll.example/vortafen")
