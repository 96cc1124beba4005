// The window: a GTK 3 drawing area that shows the newest 320 x 200 frame
// scaled with nearest neighbour (crisp pixels), the aspect kept at any size.
#pragma once
#include <cairo.h>
#include <gtk/gtk.h>

#include <string>

#include "live/keys.h"

struct LiveWindow {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  cairo_surface_t* picture = nullptr;  // the frame on screen, RGB24 (bytes B, G, R, x)
  bool fullscreen = false;
  int maxWidth = 0, maxHeight = 0;  // the monitor's size, once known
  bool closing = false;  // CloseLiveWindow is taking it down
  guint pointerTimer = 0;  // hides the pointer over the full-screen picture
  bool pointerHidden = false;
  // Called on the main thread: a key with an action, just before a paint
  // (the moment to take the newest frame into `picture`), the window closed
  // by the user, the window destroyed by another program (after which the
  // widgets are gone and `window` and `area` are null).
  void (*onKey)(KeyAction action, void* user) = nullptr;
  void (*beforePaint)(void* user) = nullptr;
  void (*onClose)(void* user) = nullptr;
  void (*onDestroyed)(void* user) = nullptr;
  void (*onFullscreen)(bool fullscreen, void* user) = nullptr;  // the window manager's word, not the request
  void* user = nullptr;
};

// Shows the window, `scale` screen pixels per image pixel; the picture starts black.
void OpenLiveWindow(LiveWindow* live, int scale, const std::string& title);

// The picture's pixels, row after row without padding; call PictureChanged
// after writing them.
uint32_t* PicturePixels(LiveWindow* live);
void PictureChanged(LiveWindow* live);

void RequestPaint(LiveWindow* live);
void SetWindowTitle(LiveWindow* live, const std::string& title);
void ToggleFullscreen(LiveWindow* live);
void CloseLiveWindow(LiveWindow* live);

// Once, after the display is open: `onLost` is called on the main thread,
// with the reason in words, when the connection to the display breaks (the
// X server or the Wayland compositor ended); it must not return, for Xlib
// and GDK's Wayland backend end the program if it does (with no word of
// ours). Also keeps the errors and GDK's warning that
// follow a window destroyed by another program from ending or cluttering
// the run: OnDestroyed says it in one line.
void GuardDisplay(void (*onLost)(const char* why));
