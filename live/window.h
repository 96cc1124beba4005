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
  // Called on the main thread: a key with an action, just before a paint
  // (the moment to take the newest frame into `picture`), the window closed.
  void (*onKey)(KeyAction action, void* user) = nullptr;
  void (*beforePaint)(void* user) = nullptr;
  void (*onClose)(void* user) = nullptr;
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
