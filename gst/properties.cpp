// The element's properties: the plug-in's files (READY only), the input,
// the gain, the fit and filter of frames of another size, and the read-only
// names and texts of the loaded plug-in.
#include "gst/properties.h"

#include <cstring>

enum {
  PROP_0,
  PROP_PLUGIN,
  PROP_WINE_HOST,
  PROP_INPUT,
  PROP_INPUT_NAME,
  PROP_GAIN,
  PROP_FIT,
  PROP_FILTER,
  PROP_INPUT_NAMES,
  PROP_FIRST_TEXT,  // then one per PluginText, in its order
  PROP_COUNT = PROP_FIRST_TEXT + kPluginTextCount
};

// The read-only properties of PluginInfo's texts, by PluginText.
static const struct {
  const char* name;
  const char* nick;
  const char* blurb;
} kTextProperties[kPluginTextCount] = {
    {"effect-name", "Effect name", "The loaded plug-in's name"},
    {"effect-description", "Effect description", "The loaded plug-in's description"},
    {"effect-status", "Effect status", "The loaded plug-in's status text"},
    {"effect-author", "Effect author", "The loaded plug-in's author"},
    {"effect-group", "Effect group", "The loaded plug-in's group"},
    {"effect-maker", "Effect maker", "The loaded plug-in's maker"},
    {"effect-email", "Effect e-mail", "The loaded plug-in's mail address"},
    {"effect-web-page", "Effect web page", "The loaded plug-in's web page"},
};
static GParamSpec* loadedProperties[PROP_COUNT];

// `input` as an enumeration that gst-inspect-1.0 lists: the inputs of our
// effect, by their InputNameTable texts (value names, as gst-launch-1.0 also
// takes them) and first words (nicks). The values are their selectors. A
// plug-in of other names is driven through `input-name`, a free string, and
// `input` then reads "other".
static const char kOtherInput[] = "other";
static GType VortafenInputType() {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {kSelectSample, "sample signal", "sample"},
        {kSelectSpectre, "spectre signal", "spectre"},
        {0, "another name, set through input-name", kOtherInput},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("GstVortafenInput", values));
  }
  return static_cast<GType>(type);
}

// The enumeration's value for an input name: the selector it names in our
// effect's own table, 0 for any other name.
static int InputValueOf(const std::string& name) {
  const char* const ours[] = {"sample signal", "spectre signal"};
  return FindInputSelector(ours, 2, name.c_str());
}



// `fit` and `filter`, by the preview's words for them.
static GType VortafenFitType() {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {{kFitContain, "the whole effect, with bars", "contain"},
                                        {kFitCover, "the whole frame, the effect's edges cut off", "cover"},
                                        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("GstVortafenFit", values));
  }
  return static_cast<GType>(type);
}

static GType VortafenFilterType() {
  static gsize type = 0;
  if (g_once_init_enter(&type)) {
    static const GEnumValue values[] = {
        {kFilterAuto, "nearest at a whole-number enlargement, else smooth", "auto"},
        {kFilterNearest, "each pixel a block", "nearest"},
        {kFilterSmooth, "bicubic", "smooth"},
        {0, nullptr, nullptr}};
    g_once_init_leave(&type, g_enum_register_static("GstVortafenFilter", values));
  }
  return static_cast<GType>(type);
}

int SelectorOf(const PluginLink& link, const std::string& name) {
  std::vector<const char*> names;
  for (const std::string& entry : link.names) names.push_back(entry.c_str());
  return FindInputSelector(names.data(), static_cast<int>(names.size()), name.c_str());
}

std::string ListedNames(const PluginLink& link) {
  std::string listed;
  for (const std::string& name : link.names) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
  return listed.empty() ? "none" : listed;
}

void NotifyLoaded(GstVortafen* self) {
  for (int id = PROP_INPUT_NAMES; id < PROP_COUNT; id++) g_object_notify_by_pspec(G_OBJECT(self), loadedProperties[id]);
}

static void SetVortafenProperty(GObject* object, guint id, const GValue* value, GParamSpec* paramSpec) {
  GstVortafen* self = GST_VORTAFEN(object);
  VortafenState* state = self->state;
  const char* text = nullptr;
  switch (id) {
    case PROP_PLUGIN:
    case PROP_WINE_HOST: {
      // Mutable in READY and NULL only: the plug-in is loaded once per stream,
      // and a path set later would read back what does not run. Refused with
      // a warning on the bus, the running path stays.
      text = g_value_get_string(value);
      GST_OBJECT_LOCK(self);
      const bool started = state->started;
      std::string& path = id == PROP_PLUGIN ? state->pluginPath : state->wineHostPath;
      bool& given = id == PROP_PLUGIN ? state->pluginGiven : state->wineHostGiven;
      if (!started) {
        path = text ? text : "";
        given = text != nullptr;
      }
      const std::string running = given ? "\"" + path + "\"" : "the default";
      GST_OBJECT_UNLOCK(self);
      if (started)
        GST_ELEMENT_WARNING(self, LIBRARY, SETTINGS,
                            ("%s is set in READY or NULL only: \"%s\" refused, the stream goes on with %s",
                             paramSpec->name, text ? text : "(null)", running.c_str()),
                            (nullptr));
      break;
    }
    case PROP_INPUT:
    case PROP_INPUT_NAME: {
      if (id == PROP_INPUT) {
        GEnumValue* chosen = g_enum_get_value(G_PARAM_SPEC_ENUM(paramSpec)->enum_class, g_value_get_enum(value));
        // "other" names nothing: the name set through input-name stays.
        if (!chosen || strcmp(chosen->value_nick, kOtherInput) == 0) break;
        text = chosen->value_nick;
      } else {
        text = g_value_get_string(value);
      }
      GST_OBJECT_LOCK(self);
      state->inputName = text ? text : kDefaultInputName;
      const bool loaded = state->linkOpen;
      if (loaded) state->selector = SelectorOf(state->link, state->inputName);
      const bool unknown = loaded && state->selector == 0;
      const std::string name = state->inputName, listed = loaded ? ListedNames(state->link) : "";
      GST_OBJECT_UNLOCK(self);
      // Without a plug-in loaded the name is checked when the stream starts.
      if (unknown)
        GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                          ("the plug-in has no input named \"%s\" (it has %s)", name.c_str(), listed.c_str()),
                          (nullptr));
      break;
    }
    case PROP_GAIN:
      GST_OBJECT_LOCK(self);
      state->gain = g_value_get_double(value);
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_FIT:
      GST_OBJECT_LOCK(self);
      state->fit = static_cast<FitMode>(g_value_get_enum(value));
      GST_OBJECT_UNLOCK(self);
      break;
    case PROP_FILTER:
      GST_OBJECT_LOCK(self);
      state->filter = static_cast<ScaleFilter>(g_value_get_enum(value));
      GST_OBJECT_UNLOCK(self);
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
  }
}

static void GetVortafenProperty(GObject* object, guint id, GValue* value, GParamSpec* paramSpec) {
  GstVortafen* self = GST_VORTAFEN(object);
  VortafenState* state = self->state;
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_PLUGIN: g_value_set_string(value, state->pluginGiven ? state->pluginPath.c_str() : nullptr); break;
    case PROP_WINE_HOST: g_value_set_string(value, state->wineHostGiven ? state->wineHostPath.c_str() : nullptr); break;
    case PROP_INPUT: g_value_set_enum(value, InputValueOf(state->inputName)); break;
    case PROP_INPUT_NAME: g_value_set_string(value, state->inputName.c_str()); break;
    case PROP_GAIN: g_value_set_double(value, state->gain); break;
    case PROP_FIT: g_value_set_enum(value, state->fit); break;
    case PROP_FILTER: g_value_set_enum(value, state->filter); break;
    case PROP_INPUT_NAMES: {
      // Null until a plug-in has loaded; an empty list for one that names none.
      if (!state->loaded) {
        g_value_set_boxed(value, nullptr);
        break;
      }
      std::vector<const char*> names;
      for (const std::string& name : state->loadedNames) names.push_back(name.c_str());
      names.push_back(nullptr);
      g_value_set_boxed(value, names.data());  // copies
      break;
    }
    default:
      if (id >= PROP_FIRST_TEXT && id < PROP_COUNT) {
        const size_t text = id - PROP_FIRST_TEXT;
        g_value_set_string(value, text < state->loadedTexts.size() ? state->loadedTexts[text].c_str() : nullptr);
        break;
      }
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
  }
  GST_OBJECT_UNLOCK(self);
}


void InstallVortafenProperties(GObjectClass* objectClass) {
  objectClass->set_property = SetVortafenProperty;
  objectClass->get_property = GetVortafenProperty;
  const GParamFlags flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // The plug-in's files are read once per stream, when it loads. The input
  // is looked up in the loaded plug-in's table at once and drawn from the
  // next frame on (the live window's `i` key), so it reads back what runs
  // at any time and stays mutable while playing.
  const GParamFlags atStart = static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_READY);
  const GParamFlags anytime = static_cast<GParamFlags>(flags | GST_PARAM_MUTABLE_PLAYING);
  // A control source (GstController) may drive the gain through time, as other
  // visualizers' settings are driven; each frame takes its value at its time.
  const GParamFlags controllable = static_cast<GParamFlags>(anytime | GST_PARAM_CONTROLLABLE);
  g_object_class_install_property(
      objectClass, PROP_PLUGIN,
      g_param_spec_string("plugin", "Plug-in",
                          "The effect to drive: a native .so, or a Windows .dll run under Wine; "
                          "unset: libvortafen.so beside the element, installed or in its build tree; "
                          "\"\" is an error; set in READY or NULL only",
                          nullptr, atStart));
  g_object_class_install_property(
      objectClass, PROP_WINE_HOST,
      g_param_spec_string("wine-host", "Windows host program",
                          "vortafen-preview-host.exe, which runs a .dll plug-in under Wine; "
                          "unset: beside the DLL, else the win32 build's; \"\" is an error; set in READY or NULL only",
                          nullptr, atStart));
  g_object_class_install_property(
      objectClass, PROP_INPUT,
      g_param_spec_enum("input", "Input",
                        "The signal to draw: \"sample\", the waveform, or \"spectre\", the spectrum (the "
                        "plug-in must list it); \"other\" when input-name names another",
                        VortafenInputType(), kSelectSample, anytime));
  g_object_class_install_property(
      objectClass, PROP_INPUT_NAME,
      g_param_spec_string("input-name", "Input name",
                          "The signal to draw by its name in the plug-in's InputNameTable, for any plug-in: "
                          "the full name or its first word, any case",
                          kDefaultInputName, anytime));
  g_object_class_install_property(
      objectClass, PROP_GAIN,
      g_param_spec_double("gain", "Gain", "Multiplies the audio before both signals are taken", kMinGain,
                          kMaxGain, kDefaultGain, controllable));
  // The frame's shape comes from downstream's caps; these say how the effect
  // meets it, as the preview's --fit and --filter do. They change no caps, so
  // they may change while playing and take effect from the next frame.
  g_object_class_install_property(
      objectClass, PROP_FIT,
      g_param_spec_enum("fit", "Fit",
                        "How the 8:5 effect meets a frame of another shape: \"contain\" shows it whole with "
                        "black bars, \"cover\" fills the frame and cuts off its overhanging edges",
                        VortafenFitType(), kFitContain, anytime));
  g_object_class_install_property(
      objectClass, PROP_FILTER,
      g_param_spec_enum("filter", "Filter",
                        "The enlargement: \"nearest\" makes each pixel a block, \"smooth\" is bicubic; "
                        "\"auto\" is nearest at a whole-number enlargement and smooth otherwise",
                        VortafenFilterType(), kFilterAuto, anytime));

  const GParamFlags loaded = static_cast<GParamFlags>(G_PARAM_READABLE | G_PARAM_STATIC_STRINGS);
  loadedProperties[PROP_INPUT_NAMES] =
      g_param_spec_boxed("input-names", "Input names",
                         "The loaded plug-in's InputNameTable, in its order (the names input-name takes); "
                         "unset until a plug-in has loaded, which it does on the way to PAUSED",
                         G_TYPE_STRV, loaded);
  for (int text = 0; text < kPluginTextCount; text++)
    loadedProperties[PROP_FIRST_TEXT + text] =
        g_param_spec_string(kTextProperties[text].name, kTextProperties[text].nick, kTextProperties[text].blurb,
                            nullptr, loaded);
  for (int id = PROP_INPUT_NAMES; id < PROP_COUNT; id++)
    g_object_class_install_property(objectClass, id, loadedProperties[id]);
}
