// GTK 3, because its main loop is GLib's, the loop GStreamer's bus and
// signals already use: the bus watch, the frame hand-over from the
// streaming thread and the keys all arrive on one thread with no glue. The
// scaling is cairo's with the nearest filter, done once per paint.
#include "live/window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "live/picture_fit.h"
#include "live/screen_awake.h"
#include "plugin/frame.h"

static gboolean OnDraw(GtkWidget* area, cairo_t* cairo, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  if (live->beforePaint) live->beforePaint(live->user);
  PictureFit fit = FitPicture(gtk_widget_get_allocated_width(area), gtk_widget_get_allocated_height(area));
  cairo_set_source_rgb(cairo, 0, 0, 0);
  cairo_paint(cairo);
  if (fit.width == 0) return TRUE;
  cairo_translate(cairo, fit.x, fit.y);
  cairo_scale(cairo, fit.scale, fit.scale);
  cairo_set_source_surface(cairo, live->picture, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cairo, 0, 0, kImageWidth, kImageHeight);
  cairo_fill(cairo);
  return TRUE;
}

// On the window, before GTK's own handling, so that Tab does not move the
// focus and Space does not press a button.
static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  KeyAction action = ActionForKey(event->keyval, (event->state & GDK_SHIFT_MASK) != 0);
  if (action == kKeyNone) return FALSE;
  if (live->onKey) live->onKey(action, live->user);
  return TRUE;
}

// In full screen the pointer hides over the picture after kPointerHideMs
// without motion, and comes back with the next motion; out of full screen
// it is always shown (the window is one among others there).
static void ShowPointer(LiveWindow* live, bool shown) {
  GdkWindow* gdkWindow = live->area ? gtk_widget_get_window(live->area) : nullptr;
  if (!gdkWindow || live->pointerHidden == !shown) return;
  GdkCursor* blank = shown ? nullptr : gdk_cursor_new_for_display(gdk_window_get_display(gdkWindow), GDK_BLANK_CURSOR);
  gdk_window_set_cursor(gdkWindow, blank);
  if (blank) g_object_unref(blank);
  live->pointerHidden = !shown;
}

static gboolean HidePointer(gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  live->pointerTimer = 0;
  if (live->fullscreen) ShowPointer(live, false);
  return G_SOURCE_REMOVE;
}

static void RestartPointerTimer(LiveWindow* live) {
  if (live->pointerTimer) g_source_remove(live->pointerTimer);
  live->pointerTimer = live->fullscreen ? g_timeout_add(kPointerHideMs, HidePointer, live) : 0;
}

static gboolean OnMotion(GtkWidget*, GdkEventMotion*, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  ShowPointer(live, true);
  RestartPointerTimer(live);
  return FALSE;
}

static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  const bool fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (fullscreen == live->fullscreen) return FALSE;
  live->fullscreen = fullscreen;
  if (!fullscreen) ShowPointer(live, true);
  RestartPointerTimer(live);
  if (live->onFullscreen) live->onFullscreen(fullscreen, live->user);
  return FALSE;
}

static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  if (live->onClose) live->onClose(live->user);
  return TRUE;  // the program closes it on its way out
}

// Requests GTK had queued for the window before it learnt that another
// program destroyed it fail with BadWindow or BadDrawable, which GDK's handler
// turns into a warning and exit 1 before the destruction reaches us. Errors
// about our own window are expected then; every other one goes to GDK.
static XID ownWindow = 0;
static XErrorHandler gdkErrorHandler = nullptr;

static int OnXError(Display* display, XErrorEvent* error) {
  if (ownWindow != 0 && error->resourceid == ownWindow &&
      (error->error_code == BadWindow || error->error_code == BadDrawable))
    return 0;
  return gdkErrorHandler ? gdkErrorHandler(display, error) : 0;
}

// The domain and the text of a structured log message, where they are strings.
static void ReadLogFields(const GLogField* fields, gsize count, const char** domain, const char** message) {
  for (gsize i = 0; i < count; i++) {
    if (strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
      *domain = static_cast<const char*>(fields[i].value);
    if (strcmp(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0)
      *message = static_cast<const char*>(fields[i].value);
  }
}

// GDK warns "GdkWindow ... unexpectedly destroyed" before GTK destroys the
// widgets; the program says so in its own line, so that warning is dropped
// and every other message goes on as before. GDK logs through the
// structured writer, which is why this is a writer and not a handler.
static GLogWriterOutput FilterGdkWarnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                                          gpointer data) {
  const char *domain = nullptr, *message = nullptr;
  ReadLogFields(fields, count, &domain, &message);
  if (domain && message && strcmp(domain, "Gdk") == 0 && strstr(message, "unexpectedly destroyed"))
    return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, data);
}

// GTK destroys the widgets itself when another program destroys the X
// window (xdotool windowclose, xkill -id): from then on nothing may touch them.
static void OnDestroy(GtkWidget*, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  if (live->closing) return;
  live->window = live->area = nullptr;
  if (live->onDestroyed) live->onDestroyed(live->user);
}

// The largest size the window may take: the monitor it is on. A window
// larger than the screen shows nothing more, and every paint of it costs the
// X server its whole area: asked for 5000 x 5000 on a 1280 x 1024 screen,
// the server fell so far behind that the program sat in XSync for good.
static void KeepWithinMonitor(LiveWindow* live) {
  GdkWindow* gdkWindow = gtk_widget_get_window(live->window);
  if (!gdkWindow) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdkWindow), gdkWindow);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  if (area.width == live->maxWidth && area.height == live->maxHeight) return;
  live->maxWidth = area.width;
  live->maxHeight = area.height;
  GdkGeometry limits = {};
  limits.max_width = area.width;
  limits.max_height = area.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(live->window), nullptr, &limits, GDK_HINT_MAX_SIZE);
}

static void OnRealize(GtkWidget* window, gpointer data) {
  GdkWindow* gdkWindow = gtk_widget_get_window(window);
  if (GDK_IS_X11_WINDOW(gdkWindow)) ownWindow = gdk_x11_window_get_xid(gdkWindow);
  KeepWithinMonitor(static_cast<LiveWindow*>(data));
}

// A window manager may give the window more than its hints allow (or a
// program may resize it with none in between): it is sized back at once.
static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  KeepWithinMonitor(live);
  if (live->maxWidth > 0 && (event->width > live->maxWidth || event->height > live->maxHeight))
    gtk_window_resize(GTK_WINDOW(live->window), std::min(event->width, live->maxWidth),
                      std::min(event->height, live->maxHeight));
  return FALSE;
}

void OpenLiveWindow(LiveWindow* live, int scale, const std::string& title) {
  live->picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kImageWidth, kImageHeight);
  live->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(live->window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(live->window), kImageWidth * scale, kImageHeight * scale);
  live->area = gtk_drawing_area_new();
  // Smaller than the first size is allowed; the picture shrinks with the window.
  gtk_widget_set_size_request(live->area, kImageWidth / 4, kImageHeight / 4);
  gtk_container_add(GTK_CONTAINER(live->window), live->area);
  g_signal_connect(live->area, "draw", G_CALLBACK(OnDraw), live);
  gtk_widget_add_events(live->area, GDK_POINTER_MOTION_MASK);
  g_signal_connect(live->area, "motion-notify-event", G_CALLBACK(OnMotion), live);
  g_signal_connect(live->window, "key-press-event", G_CALLBACK(OnKeyPress), live);
  g_signal_connect(live->window, "window-state-event", G_CALLBACK(OnWindowState), live);
  g_signal_connect(live->window, "delete-event", G_CALLBACK(OnDelete), live);
  g_signal_connect(live->window, "destroy", G_CALLBACK(OnDestroy), live);
  g_signal_connect(live->window, "realize", G_CALLBACK(OnRealize), live);
  g_signal_connect(live->window, "configure-event", G_CALLBACK(OnConfigure), live);
  gtk_widget_show_all(live->window);
}

uint32_t* PicturePixels(LiveWindow* live) {
  cairo_surface_flush(live->picture);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(live->picture));
}

void PictureChanged(LiveWindow* live) { cairo_surface_mark_dirty(live->picture); }

void RequestPaint(LiveWindow* live) {
  if (live->area) gtk_widget_queue_draw(live->area);
}

void SetWindowTitle(LiveWindow* live, const std::string& title) {
  if (live->window) gtk_window_set_title(GTK_WINDOW(live->window), title.c_str());
}

void ToggleFullscreen(LiveWindow* live) {
  if (!live->window) return;
  if (live->fullscreen)
    gtk_window_unfullscreen(GTK_WINDOW(live->window));
  else
    gtk_window_fullscreen(GTK_WINDOW(live->window));
}

void CloseLiveWindow(LiveWindow* live) {
  live->closing = true;
  if (live->pointerTimer) g_source_remove(live->pointerTimer);
  live->pointerTimer = 0;
  if (live->window) gtk_widget_destroy(live->window);
  if (live->picture) cairo_surface_destroy(live->picture);
  live->window = live->area = nullptr;
  live->picture = nullptr;
}

static void (*displayLost)(const char* why) = nullptr;

static int OnDisplayIoError(Display*) {
  if (displayLost) displayLost("the X server ended or the connection broke");
  _exit(1);
}

// GDK's Wayland backend tells a lost compositor in a message of its own and
// then exits 1 (or aborts, when reading the events fails) with no word of
// ours; its messages go through the structured log writer, which takes them
// first and ends the program with its line.
static bool WaylandLost(const char* message) {
  return strstr(message, "Lost connection to Wayland compositor") || strstr(message, "Error reading events from display") ||
         strstr(message, "dispatching to Wayland display") || strstr(message, "Error flushing display");
}

static GLogWriterOutput WatchGdkMessages(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  const char *domain = nullptr, *message = nullptr;
  ReadLogFields(fields, count, &domain, &message);
  if (domain && message && strcmp(domain, "Gdk") == 0 && WaylandLost(message) && displayLost)
    displayLost("the Wayland compositor ended or the connection broke");
  return g_log_writer_default(level, fields, count, data);
}

void GuardDisplay(void (*onLost)(const char* why)) {
  GdkDisplay* display = gdk_display_get_default();
  displayLost = onLost;
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    g_log_set_writer_func(WatchGdkMessages, nullptr, nullptr);
    return;
  }
  if (!GDK_IS_X11_DISPLAY(display)) return;
  XSetIOErrorHandler(OnDisplayIoError);
  gdkErrorHandler = XSetErrorHandler(OnXError);
  g_log_set_writer_func(FilterGdkWarnings, nullptr, nullptr);
}
