// The session bus's org.freedesktop.ScreenSaver (GNOME's settings daemon,
// KDE, Xfce and xdg-screensaver all answer it), called without blocking.
#pragma once
#include <gio/gio.h>

#include "live/screen_awake.h"

struct ScreenSaverLink {
  GDBusConnection* bus = nullptr;
  GCancellable* cancel = nullptr;
  AwakeState state;
  bool wanted = false;  // what was last asked for, kept until the bus is reached
};

// Connects to the session bus in the background. Without one (no
// DBUS_SESSION_BUS_ADDRESS and no $XDG_RUNTIME_DIR/bus) it does nothing: no
// bus is started for it (GIO would otherwise launch one on X11).
void StartScreenSaverLink(ScreenSaverLink* link);
void KeepScreenAwake(ScreenSaverLink* link, bool wanted);
// At the end: a cookie held is given back, waiting for it a moment at most.
void StopScreenSaverLink(ScreenSaverLink* link);
