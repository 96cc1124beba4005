// Watching the audio server's sources and outputs while listening: the
// default output changing, a source going away. GStreamer's device monitor
// (its pulse provider subscribes to the server's events) posts each change
// on a bus of its own, which a watch on GLib's main loop takes: no second
// client library, and the same list --list-devices reads.
#pragma once
#include <gst/gst.h>

#include "live/devices.h"

struct SourceWatch {
  GstDeviceMonitor* monitor = nullptr;
  guint busWatch = 0;
  guint settle = 0;  // the pending call of onChange
  // On the main thread, a tenth of a second after the last of a burst of
  // changes (a new default output is two: the old one's flag off, the new
  // one's on), so that the list it reads is whole.
  void (*onChange)(void* user) = nullptr;
  void* user = nullptr;
};

// False when the monitor cannot start; the program then listens on as it
// began, without following.
bool StartSourceWatch(SourceWatch* watch);
AudioDevices WatchedDevices(SourceWatch* watch);
void StopSourceWatch(SourceWatch* watch);
