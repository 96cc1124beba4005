/*
 * Turns the device messages of a GStreamer monitor into one delayed onChange call.
 * OnMonitorMessage restarts a timer at every change, and Settled makes the call once it runs out.
 * Both run on GLib's main loop and share the ids kept in SourceWatch.
 */
#include "live/source_watch.h"

enum { kSettleMs = 100 };

static gboolean Settled(gpointer data) {
  SourceWatch* watch = static_cast<SourceWatch*>(data);
  // Returning G_SOURCE_REMOVE ends this timer, so its id is cleared before onChange can start or
  // stop anything.
  watch->settle = 0;
  if (watch->onChange) watch->onChange(watch->user);
  return G_SOURCE_REMOVE;
}

static gboolean OnMonitorMessage(GstBus*, GstMessage* message, gpointer data) {
  SourceWatch* watch = static_cast<SourceWatch*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_DEVICE_ADDED:
    case GST_MESSAGE_DEVICE_REMOVED:
    case GST_MESSAGE_DEVICE_CHANGED:
      // Changes at 0 and 60 ms give one call, at about 160 ms.
      if (watch->settle) g_source_remove(watch->settle);
      watch->settle = g_timeout_add(kSettleMs, Settled, watch);
      break;
    default:
      break;
  }
  return G_SOURCE_CONTINUE;
}

bool StartSourceWatch(SourceWatch* watch) {
  watch->monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(watch->monitor, "Audio/Source", nullptr);
  gst_device_monitor_add_filter(watch->monitor, "Audio/Sink", nullptr);
  GstBus* bus = gst_device_monitor_get_bus(watch->monitor);
  watch->busWatch = gst_bus_add_watch(bus, OnMonitorMessage, watch);
  gst_object_unref(bus);
  if (!gst_device_monitor_start(watch->monitor)) {
    StopSourceWatch(watch);
    return false;
  }
  return true;
}

AudioDevices WatchedDevices(SourceWatch* watch) { return DevicesSeenBy(watch->monitor); }

void StopSourceWatch(SourceWatch* watch) {
  // Ids of 0 and a null monitor are skipped, so a second stop does nothing.
  if (watch->settle) g_source_remove(watch->settle);
  if (watch->busWatch) g_source_remove(watch->busWatch);
  if (watch->monitor) {
    gst_device_monitor_stop(watch->monitor);
    gst_object_unref(watch->monitor);
  }
  watch->settle = watch->busWatch = 0;
  watch->monitor = nullptr;
}
