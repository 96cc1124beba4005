// The element linked into a test program, registered once as
// libgstvortafen.so registers it, with GStreamer initialised first.
#pragma once
#include <gst/gst.h>

#include <mutex>

#include "gst/element.h"
#include "version.h"

inline void InitGstreamer() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "vortafen", "the element under test",
                               RegisterVortafenElement, VORTAFEN_VERSION, "MIT/X11", "vortafen", "vortafen",
                               "https://vortafen.example/");
  });
}
