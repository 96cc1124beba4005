// Device discovery through GStreamer's device monitor; the choices are plain
// functions of the list, so they are tested without a server.
#include "live/devices.h"

#include <gst/gst.h>
#include <strings.h>

#include <algorithm>

// Takes a snapshot of the audio sources and the default output, and makes choices from it.
// ListAudioDevices checks the server and fills the snapshot through DevicesSeenBy; the choosing
// functions only read it. The indexes they give point into that snapshot's source list, so they
// must not be used with a later one. The two halves are joined by name: the source that carries an
// output's sound is called after the output, with ".monitor" added.
static std::string MonitorNameOf(const std::string& output) { return output + ".monitor"; }

int ChooseListeningSource(const AudioDevices& devices) {
  const std::vector<AudioSource>& sources = devices.sources;
  // The default output's monitor comes before the default source: with output "speakers" and the
  // sources "mic" (default) and "speakers.monitor", the result is 1.
  if (!devices.defaultOutput.empty())
    for (size_t i = 0; i < sources.size(); i++)
      if (sources[i].name == MonitorNameOf(devices.defaultOutput)) return static_cast<int>(i);
  for (size_t i = 0; i < sources.size(); i++)
    if (sources[i].isDefault) return static_cast<int>(i);
  // The last resort skips monitors, so a list with nothing but monitors of other outputs, none of
  // them the default, gives -1.
  for (size_t i = 0; i < sources.size(); i++)
    if (!sources[i].isMonitor) return static_cast<int>(i);
  return -1;
}

SourceDecision DecideOnSources(const AudioDevices& now, const std::string& listening, const std::string& streamOn,
                               bool chosenByUser) {
  SourceDecision decision;
  // An empty list returns before the chosen source is looked for, so it is not reported as
  // kChosenSourceGone here.
  if (now.sources.empty()) return decision;
  int present = -1;
  for (size_t i = 0; i < now.sources.size(); i++)
    if (now.sources[i].name == listening) present = static_cast<int>(i);
  // A source the user chose is not swapped for another one: its loss is reported without setting
  // an index.
  if (chosenByUser && present < 0) {
    decision.change = kChosenSourceGone;
    return decision;
  }
  // Follows the default output when it moves: listening to "a.monitor" while the default becomes
  // "b" picks "b.monitor". If that monitor is not listed, control falls through to the check
  // below.
  if (!chosenByUser && !now.defaultOutput.empty())
    for (size_t i = 0; i < now.sources.size(); i++)
      if (now.sources[i].name == MonitorNameOf(now.defaultOutput) && now.sources[i].name != listening) {
        decision.change = kListenToOther;
        decision.index = static_cast<int>(i);
        return decision;
      }
  // The wanted source is present but the stream sits on a different one, so the answer is to
  // listen to the wanted one again. This holds for chosen and automatic sources alike. An empty
  // streamOn counts as unknown and changes nothing.
  if (present >= 0 && !streamOn.empty() && streamOn != listening) {
    decision.change = kListenAgain;
    decision.index = present;
  }
  return decision;
}

// All names are tried before any description, so a description that equals another source's name
// cannot win over it. Names must match exactly, descriptions ignore case, and the first of several
// equal descriptions is taken.
int FindSource(const AudioDevices& devices, const std::string& wanted) {
  for (size_t i = 0; i < devices.sources.size(); i++)
    if (devices.sources[i].name == wanted) return static_cast<int>(i);
  for (size_t i = 0; i < devices.sources.size(); i++)
    if (strcasecmp(devices.sources[i].description.c_str(), wanted.c_str()) == 0) return static_cast<int>(i);
  return -1;
}

std::string DeviceListing(const AudioDevices& devices) {
  if (devices.sources.empty()) return "no audio sources\n";
  int listened = ChooseListeningSource(devices);
  size_t width = 0;
  for (const AudioSource& source : devices.sources) width = std::max(width, source.name.size());
  std::string text;
  for (size_t i = 0; i < devices.sources.size(); i++) {
    const AudioSource& source = devices.sources[i];
    // A source that is both the default and the one listened to shows only the star.
    const char* mark = source.isDefault ? "* " : static_cast<int>(i) == listened ? "> " : "  ";
    // Pads to the longest name plus two spaces: with a longest name of 20 bytes, one of 12 gets 10
    // spaces.
    text += mark + source.name + std::string(width - source.name.size() + 2, ' ') + source.description;
    if (source.isMonitor) text += " (monitor)";
    text += "\n";
  }
  text += "* the default source";
  if (listened >= 0) {
    text += "; vortafen-live without --device listens to " + devices.sources[listened].name;
    text += devices.sources[listened].isMonitor ? " (what the default output plays)"
                                                                 : " (no monitor of the default output)";
  }
  return text + "\n";
}

// A missing structure and a missing field both give empty text. The value belongs to the
// structure, so it is copied before the caller frees that.
static std::string StructureText(const GstStructure* properties, const char* field) {
  const char* value = properties ? gst_structure_get_string(properties, field) : nullptr;
  return value ? value : "";
}

// The pulse provider's devices carry the server's own name in "internal-name";
// it is what pulsesrc's "device" takes.
static std::string ServerNameOf(GstDevice* device) {
  // Asking GObject for a property the class lacks only logs a warning, so other providers' devices
  // get an empty name, which keeps them out of the source list.
  if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name")) return "";
  gchar* name = nullptr;
  g_object_get(device, "internal-name", &name, nullptr);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

bool AudioServerAnswers() {
  GstDeviceProvider* provider = gst_device_provider_factory_get_by_name("pulsedeviceprovider");
  if (!provider) return false;
  // Starting the provider is the actual test of the server. It is stopped only after a successful
  // start, while the reference is dropped either way.
  bool reached = gst_device_provider_start(provider);
  if (reached) gst_device_provider_stop(provider);
  gst_object_unref(provider);
  return reached;
}

AudioDevices DevicesSeenBy(GstDeviceMonitor* monitor) {
  AudioDevices devices;
  GList* found = gst_device_monitor_get_devices(monitor);
  for (GList* item = found; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    GstStructure* properties = gst_device_get_properties(device);
    // Stays FALSE when the device has no such property.
    gboolean isDefault = FALSE;
    if (properties) gst_structure_get_boolean(properties, "is-default", &isDefault);
    std::string name = ServerNameOf(device);
    gchar* displayName = gst_device_get_display_name(device);
    // Sinks are not listed; they only supply the default output's name. Whatever is not a sink is
    // taken as a source, which relies on the monitor's filters admitting audio devices alone.
    if (gst_device_has_classes(device, "Audio/Sink")) {
      if (isDefault) devices.defaultOutput = name;
    } else if (!name.empty()) {
      AudioSource source;
      source.name = name;
      source.description = displayName ? displayName : name;
      source.isMonitor = StructureText(properties, "device.class") == "monitor";
      source.isDefault = isDefault;
      devices.sources.push_back(source);
    }
    g_free(displayName);
    if (properties) gst_structure_free(properties);
  }
  // The list holds a reference to each device, so the devices are released together with it.
  g_list_free_full(found, gst_object_unref);
  return devices;
}

bool ListAudioDevices(AudioDevices* devices, std::string* error) {
  *devices = AudioDevices();
  // The device monitor quietly leaves out a provider that cannot reach its
  // server, so ask the pulse provider on its own first: that is the one
  // question that tells "no server" from "no devices".
  GstDeviceProviderFactory* pulse = gst_device_provider_factory_find("pulsedeviceprovider");
  if (!pulse) {
    *error = "GStreamer's PulseAudio plug-in is missing (install gstreamer1.0-plugins-good)";
    return false;
  }
  gst_object_unref(pulse);
  if (!AudioServerAnswers()) {
    *error = "no audio server answers (PulseAudio or PipeWire); start one, e.g. `pulseaudio --start`";
    return false;
  }

  GstDeviceMonitor* monitor = gst_device_monitor_new();
  // A device passes if either filter matches, and null caps accept any format. Without the sink
  // filter the default output would stay unknown.
  gst_device_monitor_add_filter(monitor, "Audio/Source", nullptr);
  gst_device_monitor_add_filter(monitor, "Audio/Sink", nullptr);
  if (!gst_device_monitor_start(monitor)) {
    gst_object_unref(monitor);
    *error = "GStreamer's device monitor could not start";
    return false;
  }
  *devices = DevicesSeenBy(monitor);
  // The snapshot holds copied strings, so it outlives the monitor.
  gst_device_monitor_stop(monitor);
  gst_object_unref(monitor);
  return true;
}
