// GTK 3, because its main loop is GLib's, the loop GStreamer's bus and
// signals already use: the bus watch, the frame hand-over from the
// streaming thread and the keys all arrive on one thread with no glue. The
// scaling is cairo's with the nearest filter, done once per paint.
#include "live/window.h"

#include "live/picture_fit.h"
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
  KeyAction action = ActionForKey(event->keyval);
  if (action == kKeyNone) return FALSE;
  if (live->onKey) live->onKey(action, live->user);
  return TRUE;
}

static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  live->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  LiveWindow* live = static_cast<LiveWindow*>(data);
  if (live->onClose) live->onClose(live->user);
  return TRUE;  // the program closes it on its way out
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
  g_signal_connect(live->window, "key-press-event", G_CALLBACK(OnKeyPress), live);
  g_signal_connect(live->window, "window-state-event", G_CALLBACK(OnWindowState), live);
  g_signal_connect(live->window, "delete-event", G_CALLBACK(OnDelete), live);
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
  gtk_window_set_title(GTK_WINDOW(live->window), title.c_str());
}

void ToggleFullscreen(LiveWindow* live) {
  if (live->fullscreen)
    gtk_window_unfullscreen(GTK_WINDOW(live->window));
  else
    gtk_window_fullscreen(GTK_WINDOW(live->window));
}

void CloseLiveWindow(LiveWindow* live) {
  if (live->window) gtk_widget_destroy(live->window);
  if (live->picture) cairo_surface_destroy(live->picture);
  live->window = live->area = nullptr;
  live->picture = nullptr;
}
