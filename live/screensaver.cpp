/*
 * Carries out on D-Bus the calls that the AwakeState functions decide on. StartScreenSaverLink
 * asks for the bus, OnBus acts on the wish kept meanwhile, and from then on KeepScreenAwake and
 * OnInhibitAnswer pass each decision to Call. The callbacks hold a bare pointer to the link, so it
 * must stay in place until StopScreenSaverLink has cancelled them.
 */
#include "live/screensaver.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

static const char kService[] = "org.freedesktop.ScreenSaver";
static const char kPath[] = "/org/freedesktop/ScreenSaver";

static void Call(ScreenSaverLink* link, AwakeCall call);

static void OnInhibitAnswer(GObject* bus, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Tested before `data` is touched: a cancelled call still runs its callback, after
  // StopScreenSaverLink has returned.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the link is gone
  }
  ScreenSaverLink* link = static_cast<ScreenSaverLink*>(data);
  guint32 cookie = 0;
  if (reply) g_variant_get(reply, "(u)", &cookie);
  // Any other error leaves `reply` null and counts as a refusal. A granted cookie is already in
  // link->state when Call reads it for an UnInhibit.
  Call(link, InhibitAnswered(&link->state, reply != nullptr, cookie));
  if (reply) g_variant_unref(reply);
  if (error) g_error_free(error);
}

static void Call(ScreenSaverLink* link, AwakeCall call) {
  if (call == kCallInhibit)
    g_dbus_connection_call(link->bus, kService, kPath, kService, "Inhibit",
                           g_variant_new("(ss)", "vortafen-live", "showing the effect in full screen"),
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, link->cancel, OnInhibitAnswer, link);
  else if (call == kCallUnInhibit)
    g_dbus_connection_call(link->bus, kService, kPath, kService, "UnInhibit", g_variant_new("(u)", link->state.cookie),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr, nullptr);
}

static void OnBus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;
  }
  if (error) g_error_free(error);
  ScreenSaverLink* link = static_cast<ScreenSaverLink*>(data);
  link->bus = bus;
  // With full screen asked for before the bus came, this sends the first Inhibit; otherwise it
  // yields kCallNothing.
  if (bus) Call(link, WantAwake(&link->state, link->wanted));
}

static bool SessionBusThere() {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  // With XDG_RUNTIME_DIR at /run/user/1000, this looks for /run/user/1000/bus; only its existence
  // is tested, not whether it answers.
  return runtime && *runtime && access((std::string(runtime) + "/bus").c_str(), F_OK) == 0;
}

void StartScreenSaverLink(ScreenSaverLink* link) {
  if (!SessionBusThere()) return;
  link->cancel = g_cancellable_new();
  g_bus_get(G_BUS_TYPE_SESSION, link->cancel, OnBus, link);
}

void KeepScreenAwake(ScreenSaverLink* link, bool wanted) {
  link->wanted = wanted;
  // Before OnBus has run, the wish is only stored.
  if (link->bus) Call(link, WantAwake(&link->state, wanted));
}

void StopScreenSaverLink(ScreenSaverLink* link) {
  if (link->cancel) {
    g_cancellable_cancel(link->cancel);
    g_object_unref(link->cancel);
  }
  if (link->bus) {
    // An Inhibit still on its way would be answered to no one; the service
    // drops what a client held when it leaves the bus in any case.
    if (WantAwake(&link->state, false) == kCallUnInhibit) {
      // Blocks for up to 500 ms, because an asynchronous call could still be unsent when the
      // program exits.
      GVariant* reply = g_dbus_connection_call_sync(link->bus, kService, kPath, kService, "UnInhibit",
                                                    g_variant_new("(u)", link->state.cookie), nullptr,
                                                    G_DBUS_CALL_FLAGS_NONE, 500, nullptr, nullptr);
      if (reply) g_variant_unref(reply);
    }
    g_object_unref(link->bus);
  }
  *link = ScreenSaverLink();
}
