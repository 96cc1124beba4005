// The element: caps, properties, events and buffers on the GStreamer side;
// the frames themselves come from host/ exactly as the preview makes them.
//
// Life of the plug-in, following the element's states:
//   READY -> PAUSED   the plug-in is loaded, Initialize is called once, the
//                     input is looked up in its InputNameTable and one
//                     instance is made, on the thread that starts the stream
//                     (for a DLL: in the Windows host program under Wine);
//   flushes, seeks    the instance and its image carry on, as in a live host;
//   PAUSED -> READY   the instance is destroyed and the plug-in unloaded.
// Once a plug-in has loaded, the read-only properties input-names and
// effect-* give its InputNameTable and PluginInfo's texts (through Wine as
// natively, from the Windows host program's handshake). They keep them after
// it unloads, until the next load begins: an application whose input was
// refused can then still tell the user which inputs there are, without
// loading the plug-in a second time.
// host/link.h knows one life for a plug-in (load, instance, frames, unload),
// so every stream gets a plug-in of its own from load to unload, just as a
// run of the preview does.
//
// Time follows host/stream.h: a run of samples counted from its first
// buffer, frame n of the run centred on sample n * rate / fps and stamped
// n / fps after that buffer's time (the segment's start when the buffer has
// none). Buffer stamps keep the count honest: a hole becomes silence, a jump
// past kLongestHoleNs or backwards starts a new run at the buffer's time, a
// gap event is a hole. A run also ends with its segment (EOS, a new segment,
// a flush). The window reaches kFftSize / 2 samples past the frame time, so
// frame n goes out once those samples are in, and the element adds that
// lookahead to the latency it reports. A run that ends renders its last
// frames with silence past its end, up to ceil(samples * fps / rate) frames.
//
// Frames are buffers of a pool agreed with downstream through the allocation
// query (DecideAllocation), filled with one copy of the plug-in's image. A
// flow return other than OK from frames pushed for an event (a gap's
// silence, a run's end), or from the event sent on (a gap, a segment, EOS),
// is returned for that event and for every buffer after it, until a flush
// or the next start: upstream often ignores what a pushed event returns,
// and the stream must still stop.
#include "gst/element.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <cstring>
#include <string>
#include <vector>

#include "gst/locate.h"
#include "host/analysis.h"
#include "host/link.h"
#include "host/locate.h"
#include "host/mixdown.h"
#include "host/settings.h"
#include "host/stream.h"

GST_DEBUG_CATEGORY_STATIC(vortafen_debug);
#define GST_CAT_DEFAULT vortafen_debug

static const char* const kDefaultInput = kDefaultInputName;

static const int kImageBytes = kImagePixels * 4;

// The image's pixels are little-endian 0x00RRGGBB words: bytes B, G, R, 0.
// Frame rates as every host allows them (host/settings.h), here as fractions.
#define VORTAFEN_VIDEO_CAPS                                                  \
  "video/x-raw, format=(string)BGRx, width=(int)320, height=(int)200, "      \
  "framerate=(fraction)[1/1, 120/1], pixel-aspect-ratio=(fraction)1/1"
// Sample rates from 8 to 192 kHz: below 8 kHz the lookahead of half a window
// passes 64 ms and the bins the plug-in draws cover less than 500 Hz; a
// converter upstream (audioresample) brings other rates into the range.
#define VORTAFEN_MIN_RATE 8000
#define VORTAFEN_MAX_RATE 192000
#define VORTAFEN_AUDIO_CAPS                                                      \
  "audio/x-raw, format=(string){ F32LE, S16LE }, "                               \
  "rate=(int)[" G_STRINGIFY(VORTAFEN_MIN_RATE) ", " G_STRINGIFY(VORTAFEN_MAX_RATE) "], " \
  "channels=(int)[1, 2], layout=(string)interleaved"
static_assert(kImageWidth == 320 && kImageHeight == 200, "the caps name the image's size");
static_assert(kMinFps == 1 && kMaxFps == 120, "the caps name the frame rates of host/settings.h");

static GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORTAFEN_AUDIO_CAPS));
static GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORTAFEN_VIDEO_CAPS));

enum {
  PROP_0,
  PROP_PLUGIN,
  PROP_WINE_HOST,
  PROP_INPUT,
  PROP_INPUT_NAME,
  PROP_GAIN,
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

// Everything of an element that is not GObject: C++ members in one record.
struct VortafenState {
  // The properties, under the object lock. A path property that was never
  // set (or set to null) means the default; one set to "" is an error when
  // the stream starts, as the preview refuses an empty --plugin.
  std::string pluginPath, wineHostPath;
  bool pluginGiven = false, wineHostGiven = false;
  // From the moment the plug-in's paths are read on the way to PAUSED until
  // it is unloaded: `plugin` and `wine-host` are then refused, so that they
  // read back what runs.
  bool started = false;
  std::string inputName = kDefaultInput;
  double gain = kDefaultGain;
  int selector = 0;  // inputName's place in the loaded plug-in's table; 0 when there is none

  // The plug-in, from READY -> PAUSED to PAUSED -> READY. `linkOpen` and the
  // link's names are read under the object lock by a change of `input`.
  PluginLink link;
  bool linkOpen = false;
  // The last plug-in loaded, under the object lock: its input names and
  // texts (by PluginText). Empty until one has loaded.
  bool loaded = false;
  std::vector<std::string> loadedNames, loadedTexts;

  // The stream, on the streaming thread.
  int sampleRate = 0;  // 0 until audio caps arrive
  int channels = 0;
  SampleFormat format = kSamplesS16LE;
  int fpsNumerator = 0, fpsDenominator = 1;  // 0 until the video caps are set
  GstSegment segment;
  StreamRun run = {};  // run.running: a run has had its first buffer or gap
  // The frames' pool, active from the video caps on. Set on the streaming
  // thread and by the state changes, read by a flush: under the object lock.
  GstBufferPool* pool = nullptr;
  bool ownPool = false;  // `pool` is ours, not downstream's
  GstVideoInfo video;  // of the video caps, for mapping a pool's buffers
  // The first flow return other than OK from frames pushed for an event;
  // OK again after a flush or a stop.
  GstFlowReturn stopped = GST_FLOW_OK;
  SignalAnalyzer analyzer = {};
  std::vector<float> mono;
};

struct _GstVortafen {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;
  VortafenState* state;
};

G_DEFINE_TYPE(GstVortafen, gst_vortafen, GST_TYPE_ELEMENT)

// --- the plug-in -----------------------------------------------------------

static int SelectorOf(const PluginLink& link, const std::string& name) {
  std::vector<const char*> names;
  for (const std::string& entry : link.names) names.push_back(entry.c_str());
  return FindInputSelector(names.data(), static_cast<int>(names.size()), name.c_str());
}

static std::string ListedNames(const PluginLink& link) {
  std::string listed;
  for (const std::string& name : link.names) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
  return listed.empty() ? "none" : listed;
}

static void CloseEffect(GstVortafen* self) {
  VortafenState* state = self->state;
  GST_OBJECT_LOCK(self);
  state->linkOpen = false;
  state->selector = 0;
  state->started = false;
  GST_OBJECT_UNLOCK(self);
  ClosePluginLink(&state->link);
  DestroyAnalyzer(&state->analyzer);
}

// An input the loaded plug-in does not list: an error that names the ones it
// does, and the plug-in unloaded. Always false, for the caller to return.
static bool RefuseInput(GstVortafen* self, const std::string& path, const std::string& input) {
  GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS,
                    ("%s: no input named \"%s\" (it has %s)", path.c_str(), input.c_str(),
                     ListedNames(self->state->link).c_str()),
                    (nullptr));
  CloseEffect(self);
  return false;
}

// input-names and the texts have changed.
static void NotifyLoaded(GstVortafen* self) {
  for (int id = PROP_INPUT_NAMES; id < PROP_COUNT; id++) g_object_notify_by_pspec(G_OBJECT(self), loadedProperties[id]);
}

// Loads the plug-in, looks up the input and makes the instance; on failure
// an error message on the bus and nothing left open.
static bool OpenEffect(GstVortafen* self) {
  VortafenState* state = self->state;
  GST_OBJECT_LOCK(self);
  const bool hadLoaded = state->loaded;
  state->loaded = false;
  state->loadedNames.clear();
  state->loadedTexts.clear();
  std::string path = state->pluginPath, wineHostGiven = state->wineHostPath, input = state->inputName;
  const bool emptyPlugin = state->pluginGiven && path.empty();
  const bool emptyWineHost = state->wineHostGiven && wineHostGiven.empty();
  state->started = true;
  GST_OBJECT_UNLOCK(self);
  if (hadLoaded) NotifyLoaded(self);

  // "" would otherwise quietly mean the default, where the preview refuses
  // an empty --plugin= or --wine-host=.
  if (emptyPlugin || emptyWineHost) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("the %s property is empty: name a file, or leave it unset for the default",
                       emptyPlugin ? "plugin" : "wine-host"),
                      (nullptr));
    return false;
  }
  if (path.empty()) {
    path = DefaultPluginPath();
    if (path.empty()) {
      GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                        ("libvortafen.so is not installed beside the element or in its build tree; "
                         "build it with `make native` or name a plug-in with the plugin property"),
                        (nullptr));
      return false;
    }
  }
  // Missing, a folder or a device: PluginFileProblem says which. (A file cut
  // short is refused when the link opens, before anything maps it.)
  if (!IsFile(path)) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s", PluginFileProblem(path).c_str()), (nullptr));
    return false;
  }
  std::string wineHost;
  if (IsWindowsDll(path)) {
    if (!ProgramInPath("wine")) {
      GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                        ("%s: a Windows DLL runs under Wine, and there is no wine program in PATH "
                         "(sudo apt-get install wine, or make deps)",
                         path.c_str()),
                        (nullptr));
      return false;
    }
    wineHost = FindWineHost(path, wineHostGiven);
    if (wineHost.empty() || !IsFile(wineHost)) {
      if (wineHostGiven.empty())
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                          ("vortafen-preview-host.exe, which runs a DLL under Wine, is neither beside "
                           "%s nor built; run `make dist` or set the wine-host property",
                           path.c_str()),
                          (nullptr));
      else
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s: no such file", wineHostGiven.c_str()), (nullptr));
      return false;
    }
  }

  std::string error;
  // A Windows host program that has died fails the write and raises no
  // SIGPIPE in the application (host/process.h: WriteToChild).
  if (!OpenPluginLink(path, wineHost, &state->link, &error)) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("%s", error.c_str()), (nullptr));
    CloseEffect(self);
    return false;
  }
  GST_OBJECT_LOCK(self);
  state->loaded = true;
  state->loadedNames = state->link.names;
  state->loadedTexts = state->link.texts;
  GST_OBJECT_UNLOCK(self);
  NotifyLoaded(self);
  const int selector = SelectorOf(state->link, input);
  if (selector == 0) return RefuseInput(self, path, input);
  if (!StartPluginLink(&state->link, &error)) {
    GST_ELEMENT_ERROR(self, LIBRARY, INIT, ("%s: %s", path.c_str(), error.c_str()), (nullptr));
    CloseEffect(self);
    return false;
  }
  CreateAnalyzer(&state->analyzer);
  GST_INFO_OBJECT(self, "drawing input %d of %s", selector, path.c_str());

  GST_OBJECT_LOCK(self);
  state->linkOpen = true;
  // `input` may have changed while the plug-in loaded.
  state->selector = SelectorOf(state->link, state->inputName);
  const bool lost = state->selector == 0;
  input = state->inputName;
  GST_OBJECT_UNLOCK(self);
  if (lost) return RefuseInput(self, path, input);
  return true;
}

// --- frames ----------------------------------------------------------------

// Analyses the next frame's window, renders it and pushes the image.
static GstFlowReturn PushNextFrame(GstVortafen* self) {
  VortafenState* state = self->state;
  const int64_t frame = state->run.clock.nextFrame;
  float window[kFftSize];
  TakeFrameWindow(&state->run.clock, window);
  const GstClockTime time = RunFrameTime(&state->run, frame);
  // A controlled property (gain) takes its value at the frame's time.
  const GstClockTime streamTime = gst_segment_to_stream_time(&state->segment, GST_FORMAT_TIME, time);
  if (GST_CLOCK_TIME_IS_VALID(streamTime)) gst_object_sync_values(GST_OBJECT(self), streamTime);

  GST_OBJECT_LOCK(self);
  const double gain = state->gain;
  const int selector = state->selector;
  GST_OBJECT_UNLOCK(self);
  if (selector == 0) return GST_FLOW_ERROR;  // `input` was set to a name the plug-in lacks; said so then

  FrameSignals signals;
  AnalyzeWindow(&state->analyzer, window, gain, &signals);
  signals.selector = static_cast<uint8_t>(selector);
  // The pool is set with the video caps, which come before any frame.
  if (!state->pool) return GST_FLOW_NOT_NEGOTIATED;
  GstBuffer* buffer = nullptr;
  // Waits while downstream holds every buffer of a pool with a limit; a
  // flush or a stop ends the wait with FLUSHING.
  const GstFlowReturn acquired = gst_buffer_pool_acquire_buffer(state->pool, &buffer, nullptr);
  if (acquired != GST_FLOW_OK) return acquired;
  GstVideoFrame mapped;
  if (!gst_video_frame_map(&mapped, &state->video, buffer, GST_MAP_WRITE)) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("a buffer of the frames' pool does not map for writing"), (nullptr));
    return GST_FLOW_ERROR;
  }
  // The link writes the image straight into the mapped frame, on the
  // plug-in's own thread (host/link.cpp says why).
  const ImageRows into{static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0)),
                       static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0))};
  std::string error;
  const bool drawn = RenderLinkFrame(&state->link, signals, &error, into);
  gst_video_frame_unmap(&mapped);
  if (!drawn) {
    gst_buffer_unref(buffer);
    GST_ELEMENT_ERROR(self, LIBRARY, FAILED, ("%s", error.c_str()), (nullptr));
    return GST_FLOW_ERROR;
  }
  GST_BUFFER_PTS(buffer) = time;
  GST_BUFFER_DURATION(buffer) = RunFrameTime(&state->run, frame + 1) - time;
  GST_BUFFER_OFFSET(buffer) = static_cast<guint64>(frame);
  GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(frame + 1);
  if (frame == 0) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  return gst_pad_push(self->srcpad, buffer);
}

// The end of a run: its remaining frames, with silence past its last
// sample; none once the stream has stopped on a flow return.
static GstFlowReturn FinishRun(GstVortafen* self) {
  VortafenState* state = self->state;
  GstFlowReturn result = state->stopped;
  if (state->run.running && result == GST_FLOW_OK) {
    while (result == GST_FLOW_OK && state->run.clock.nextFrame < FramesAtEnd(&state->run.clock))
      result = PushNextFrame(self);
  }
  state->run.running = false;
  return result;
}

// --- negotiation -----------------------------------------------------------

// True when an active pool already makes buffers for frames of `caps`: the
// same format and size (the frame rate does not change a buffer), at least
// `size` bytes, with a video meta where one is wanted.
static bool MakesFramesOf(GstBufferPool* pool, GstCaps* caps, guint size, bool videoMeta) {
  GstStructure* config = gst_buffer_pool_get_config(pool);
  GstCaps* made = nullptr;
  guint madeSize = 0;
  GstVideoInfo want, have;
  const bool same = gst_buffer_pool_config_get_params(config, &made, &madeSize, nullptr, nullptr) && made &&
                    gst_video_info_from_caps(&want, caps) && gst_video_info_from_caps(&have, made) &&
                    GST_VIDEO_INFO_FORMAT(&want) == GST_VIDEO_INFO_FORMAT(&have) &&
                    GST_VIDEO_INFO_WIDTH(&want) == GST_VIDEO_INFO_WIDTH(&have) &&
                    GST_VIDEO_INFO_HEIGHT(&want) == GST_VIDEO_INFO_HEIGHT(&have) && madeSize >= size &&
                    gst_buffer_pool_config_has_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META) == videoMeta;
  gst_structure_free(config);
  return same;
}

// Sets a pool up for frames of `caps` and activates it; false, with the pool
// unreferenced, when it takes no such config.
static bool StartPool(GstBufferPool* pool, GstCaps* caps, guint size, guint min, guint max,
                      GstAllocator* allocator, const GstAllocationParams* params, bool videoMeta) {
  // A pool from the last negotiation (ours, or handed back by the same
  // downstream) is still active, and takes no new config while downstream
  // holds some of its buffers, as a video sink holds the frame it shows. One
  // that makes the same frames is kept as it is.
  if (gst_buffer_pool_is_active(pool)) {
    if (MakesFramesOf(pool, caps, size, videoMeta)) return true;
    gst_buffer_pool_set_active(pool, FALSE);
  }
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, max);
  gst_buffer_pool_config_set_allocator(config, allocator, params);
  if (videoMeta) gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  bool configured = gst_buffer_pool_set_config(pool, config);
  if (!configured) {
    // The pool may have changed the config to what it can do (other counts,
    // padding): fine while it still holds our frames.
    config = gst_buffer_pool_get_config(pool);
    if (gst_buffer_pool_config_validate_params(config, caps, size, min, max))
      configured = gst_buffer_pool_set_config(pool, config);
    else
      gst_structure_free(config);
  }
  if (configured && gst_buffer_pool_set_active(pool, TRUE)) return true;
  gst_object_unref(pool);
  return false;
}

// The frames' pool, chosen as GStreamer's own video sources choose one:
// downstream's pool where the allocation query offers one, else a
// GstVideoBufferPool of our own; downstream's allocator and allocation
// parameters where it names them; a GstVideoMeta on each buffer where
// downstream reads one. Buffers go back to the pool once downstream lets
// them go, so a steady stream allocates nothing. Downstream's pool, should
// it refuse our frames, gives way to our own.
static bool DecideAllocation(GstVortafen* self, GstCaps* caps) {
  VortafenState* state = self->state;
  GstVideoInfo video;
  if (!gst_video_info_from_caps(&video, caps)) return false;
  GstQuery* query = gst_query_new_allocation(caps, TRUE);
  if (!gst_pad_peer_query(self->srcpad, query)) GST_DEBUG_OBJECT(self, "downstream answers no allocation query");

  GstAllocator* allocator = nullptr;
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  if (gst_query_get_n_allocation_params(query) > 0) gst_query_parse_nth_allocation_param(query, 0, &allocator, &params);
  GstBufferPool* offered = nullptr;
  guint size = static_cast<guint>(video.size), min = 0, max = 0;
  if (gst_query_get_n_allocation_pools(query) > 0) {
    gst_query_parse_nth_allocation_pool(query, 0, &offered, &size, &min, &max);
    size = MAX(size, static_cast<guint>(video.size));
  }
  const bool videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  GST_DEBUG_OBJECT(self, "downstream's answer %" GST_PTR_FORMAT, query);
  gst_query_unref(query);

  GstBufferPool* pool = offered;
  if (pool && !StartPool(pool, caps, size, min, max, allocator, &params, videoMeta)) {
    GST_INFO_OBJECT(self, "downstream's pool takes no 320 x 200 frames: a pool of our own");
    pool = nullptr;
  }
  const bool downstreams = pool != nullptr;
  if (!pool) {
    // Ours from the last negotiation again, with the buffers it holds, else
    // a new one; as many buffers as downstream says it keeps at once, and
    // no limit.
    GST_OBJECT_LOCK(self);
    GstBufferPool* last = state->pool && state->ownPool ? GST_BUFFER_POOL(gst_object_ref(state->pool)) : nullptr;
    GST_OBJECT_UNLOCK(self);
    const guint frameSize = static_cast<guint>(video.size);
    if (last && StartPool(last, caps, frameSize, min, 0, allocator, &params, videoMeta)) pool = last;
    if (!pool) {
      pool = gst_video_buffer_pool_new();
      if (!StartPool(pool, caps, frameSize, min, 0, allocator, &params, videoMeta)) pool = nullptr;
    }
  }
  if (allocator) gst_object_unref(allocator);
  if (!pool) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("no buffer pool takes the frames"), (nullptr));
    return false;
  }
  GST_DEBUG_OBJECT(self, "frames from %s pool %" GST_PTR_FORMAT "%s", downstreams ? "downstream's" : "our own",
                   pool, videoMeta ? ", with a video meta" : "");

  GST_OBJECT_LOCK(self);
  GstBufferPool* old = state->pool;
  state->pool = pool;
  state->ownPool = !downstreams;
  state->video = video;
  GST_OBJECT_UNLOCK(self);
  if (old) {
    if (old != pool) gst_buffer_pool_set_active(old, FALSE);
    gst_object_unref(old);
  }
  return true;
}

// The video caps: 320 x 200 BGRx at the frame rate downstream prefers, the
// current one or 25/1 where it leaves the rate open.
static bool NegotiateVideo(GstVortafen* self) {
  VortafenState* state = self->state;
  GstCaps* templateCaps = gst_pad_get_pad_template_caps(self->srcpad);
  GstCaps* caps = gst_pad_peer_query_caps(self->srcpad, templateCaps);
  gst_caps_unref(templateCaps);
  if (gst_caps_is_empty(caps)) {
    gst_caps_unref(caps);
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("downstream takes no 320 x 200 BGRx video at 1 to 120 frames per second"), (nullptr));
    return false;
  }
  caps = gst_caps_make_writable(gst_caps_truncate(caps));
  GstStructure* structure = gst_caps_get_structure(caps, 0);
  if (state->fpsNumerator > 0)
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", state->fpsNumerator,
                                                state->fpsDenominator);
  else
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", kDefaultFps, 1);
  caps = gst_caps_fixate(caps);
  int numerator = 0, denominator = 1;
  structure = gst_caps_get_structure(caps, 0);
  if (!gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) || numerator <= 0 ||
      denominator <= 0) {
    gst_caps_unref(caps);
    return false;
  }
  GST_DEBUG_OBJECT(self, "video caps %" GST_PTR_FORMAT, caps);
  const bool accepted = gst_pad_set_caps(self->srcpad, caps) && DecideAllocation(self, caps);
  gst_caps_unref(caps);
  if (!accepted) return false;
  if (numerator != state->fpsNumerator || denominator != state->fpsDenominator) {
    // A new rate in the middle of a run numbers its frames afresh from the
    // next sample, stamped where the old numbering had reached.
    if (state->run.running)
      BeginStreamRun(&state->run, RunSampleTime(&state->run, state->run.clock.window.count), state->sampleRate,
                     numerator, denominator);
    state->fpsNumerator = numerator;
    state->fpsDenominator = denominator;
  }
  return true;
}

// False for caps the element does not take, or whose video downstream does
// not take. *ended is what the old run's last frames met downstream, if a
// new rate ended it: kept apart, since those frames' NOT_NEGOTIATED stops the
// stream where refused caps do not (the next caps may do).
static bool SetAudioCaps(GstVortafen* self, GstCaps* caps, GstFlowReturn* ended) {
  VortafenState* state = self->state;
  *ended = GST_FLOW_OK;
  GstAudioInfo info;
  if (!gst_audio_info_from_caps(&info, caps)) return false;
  SampleFormat format;
  if (GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE) format = kSamplesS16LE;
  else if (GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_F32LE) format = kSamplesF32LE;
  else return false;
  // Frame centres count samples at one rate: a new rate ends the run.
  if (state->run.running && GST_AUDIO_INFO_RATE(&info) != state->sampleRate) *ended = FinishRun(self);
  g_atomic_int_set(&state->sampleRate, GST_AUDIO_INFO_RATE(&info));
  state->channels = GST_AUDIO_INFO_CHANNELS(&info);
  state->format = format;
  return NegotiateVideo(self);
}

// --- pads ------------------------------------------------------------------

static void BeginRun(VortafenState* state, GstClockTime time) {
  BeginStreamRun(&state->run, GST_CLOCK_TIME_IS_VALID(time) ? time : state->segment.start, state->sampleRate,
                 state->fpsNumerator, state->fpsDenominator);
}

// Every frame goes out as soon as its window is complete, before samples
// past that window push the ring on.
static GstFlowReturn Feed(GstVortafen* self, const float* mono, size_t count) {
  VortafenState* state = self->state;
  size_t used = 0;
  for (;;) {
    while (NextFrameReady(&state->run.clock)) {
      GstFlowReturn result = PushNextFrame(self);
      if (result != GST_FLOW_OK) return result;
    }
    if (used == count) return GST_FLOW_OK;
    used += FeedFrameClock(&state->run.clock, mono + used, count - used);
  }
}

// A hole's silence, a window at a time: no buffer of its length is made.
static GstFlowReturn FeedHole(GstVortafen* self, int64_t samples) {
  VortafenState* state = self->state;
  for (;;) {
    while (NextFrameReady(&state->run.clock)) {
      GstFlowReturn result = PushNextFrame(self);
      if (result != GST_FLOW_OK) return result;
    }
    if (samples == 0) return GST_FLOW_OK;
    samples -= FeedSilence(&state->run.clock, samples);
  }
}

// Places a buffer stamped `time` in the run: a new run, a hole's silence
// first, or the old run ended and a new one begun at its time.
static GstFlowReturn PlaceBuffer(GstVortafen* self, GstClockTime time, bool discontinuity) {
  VortafenState* state = self->state;
  int64_t silence = 0;
  switch (PlacePiece(&state->run, GST_CLOCK_TIME_IS_VALID(time), time, discontinuity, &silence)) {
    case kPieceFollows:
      return GST_FLOW_OK;
    case kPieceStartsRun:
      BeginRun(state, time);
      return GST_FLOW_OK;
    case kPieceAfterHole:
      GST_DEBUG_OBJECT(self, "a hole of %" G_GINT64_FORMAT " samples before %" GST_TIME_FORMAT, silence,
                       GST_TIME_ARGS(time));
      return FeedHole(self, silence);
    case kPieceRestartsRun: {
      GST_DEBUG_OBJECT(self, "the stream jumps to %" GST_TIME_FORMAT ": a new run", GST_TIME_ARGS(time));
      GstFlowReturn result = FinishRun(self);
      BeginRun(state, time);
      return result;
    }
  }
  return GST_FLOW_OK;
}

static GstFlowReturn Chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  (void)pad;
  GstVortafen* self = GST_VORTAFEN(parent);
  VortafenState* state = self->state;
  if (state->stopped != GST_FLOW_OK) {
    gst_buffer_unref(buffer);
    return state->stopped;
  }
  if (state->sampleRate == 0 || state->fpsNumerator == 0) {
    gst_buffer_unref(buffer);
    return GST_FLOW_NOT_NEGOTIATED;
  }
  if (gst_pad_check_reconfigure(self->srcpad) && !NegotiateVideo(self)) {
    gst_pad_mark_reconfigure(self->srcpad);
    gst_buffer_unref(buffer);
    return GST_PAD_IS_FLUSHING(self->srcpad) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED;
  }
  GstFlowReturn placed = PlaceBuffer(self, GST_BUFFER_PTS(buffer), GST_BUFFER_IS_DISCONT(buffer));
  if (placed != GST_FLOW_OK) {
    gst_buffer_unref(buffer);
    return placed;
  }

  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    gst_buffer_unref(buffer);
    return GST_FLOW_ERROR;
  }
  const size_t bytesPerFrame = static_cast<size_t>(state->channels) * (state->format == kSamplesS16LE ? 2 : 4);
  const size_t frames = map.size / bytesPerFrame;
  state->mono.resize(frames);
  MixInterleavedBytes(map.data, state->format, state->channels, frames, state->mono.data());
  gst_buffer_unmap(buffer, &map);
  gst_buffer_unref(buffer);
  return Feed(self, state->mono.data(), frames);
}

// What an event pushed on met downstream. A push of an event says only
// whether it was taken; the reason for a refusal is read from the pads: a
// flushing pad, none linked or one at its end, else an error.
static GstFlowReturn PushEvent(GstVortafen* self, GstEvent* event) {
  if (gst_pad_push_event(self->srcpad, event)) return GST_FLOW_OK;
  if (GST_PAD_IS_FLUSHING(self->srcpad)) return GST_FLOW_FLUSHING;
  GstPad* peer = gst_pad_get_peer(self->srcpad);
  if (!peer) return GST_FLOW_NOT_LINKED;
  const GstFlowReturn refused =
      GST_PAD_IS_FLUSHING(peer) ? GST_FLOW_FLUSHING : GST_PAD_IS_EOS(peer) ? GST_FLOW_EOS : GST_FLOW_ERROR;
  gst_object_unref(peer);
  return refused;
}

// The gap goes on as a gap in the video, once the video has caps (a gap
// before them would come before the caps downstream). Returns what it met,
// as frames pushed in its place would.
static GstFlowReturn ForwardGap(GstVortafen* self, GstEvent* gap) {
  if (gst_pad_has_current_caps(self->srcpad)) return PushEvent(self, gap);
  gst_event_unref(gap);
  return GST_FLOW_OK;
}

// A gap in the audio (a stream that says nothing for a while) is a hole: so
// much silence, so that the frames after it keep their place in time, or,
// when it is long, the end of the run. What is not rendered as frames goes
// on as a gap in the video, so that sinks downstream need not wait for it.
// Returns what the hole's frames, or the gap sent on, met downstream.
static GstFlowReturn FeedGap(GstVortafen* self, GstEvent* gap) {
  VortafenState* state = self->state;
  GstClockTime time, duration;
  gst_event_parse_gap(gap, &time, &duration);
  if (state->sampleRate == 0 || state->fpsNumerator == 0 || !GST_CLOCK_TIME_IS_VALID(time) ||
      !GST_CLOCK_TIME_IS_VALID(duration))
    return ForwardGap(self, gap);
  int64_t silence = 0;
  GstFlowReturn result = GST_FLOW_OK;
  switch (PlaceGap(&state->run, time, duration, state->sampleRate, &silence)) {
    case kGapIgnored:
      if (!state->run.running) return ForwardGap(self, gap);
      break;
    case kGapStartsRun:
      BeginRun(state, time);
      result = FeedHole(self, silence);
      break;
    case kGapSilence:
      result = FeedHole(self, silence);
      break;
    case kGapEndsRun:
      GST_DEBUG_OBJECT(self, "a gap of %" GST_TIME_FORMAT ": the run ends", GST_TIME_ARGS(duration));
      result = FinishRun(self);
      if (result == GST_FLOW_OK) return ForwardGap(self, gap);
      break;
  }
  gst_event_unref(gap);
  return result;
}

// What frames pushed for an event met downstream, kept when it is not OK
// so that the next buffer stops on it too.
static GstFlowReturn KeepFlow(GstVortafen* self, GstFlowReturn result) {
  VortafenState* state = self->state;
  if (result != GST_FLOW_OK && state->stopped == GST_FLOW_OK) {
    GST_DEBUG_OBJECT(self, "downstream returned %s: the stream stops", gst_flow_get_name(result));
    state->stopped = result;
  }
  return result;
}

static void SetPoolFlushing(GstVortafen* self, bool flushing) {
  GST_OBJECT_LOCK(self);
  GstBufferPool* pool = self->state->pool ? GST_BUFFER_POOL(gst_object_ref(self->state->pool)) : nullptr;
  GST_OBJECT_UNLOCK(self);
  if (!pool) return;
  if (gst_buffer_pool_is_active(pool)) gst_buffer_pool_set_flushing(pool, flushing);
  gst_object_unref(pool);
}

// The events that push frames (caps with a new rate, a segment, EOS, a gap)
// return what those frames met downstream, and keep it (KeepFlow).
static GstFlowReturn SinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  GstVortafen* self = GST_VORTAFEN(parent);
  VortafenState* state = self->state;
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
      GstCaps* caps;
      gst_event_parse_caps(event, &caps);
      GstFlowReturn ended;
      const bool taken = SetAudioCaps(self, caps, &ended);
      gst_event_unref(event);
      if (KeepFlow(self, ended) != GST_FLOW_OK) return ended;
      return taken ? GST_FLOW_OK : GST_FLOW_NOT_NEGOTIATED;
    }
    case GST_EVENT_SEGMENT: {
      const GstSegment* segment;
      gst_event_parse_segment(event, &segment);
      if (segment->format != GST_FORMAT_TIME) {
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("audio without timestamps (a segment in %s)",
                                                 gst_format_get_name(segment->format)),
                          (nullptr));
        gst_event_unref(event);
        return GST_FLOW_ERROR;
      }
      // Frames are built from the ones before them: played backwards, the
      // audio would give other pictures than forwards, and stamps that run
      // down, so the element refuses rather than draw something else.
      if (segment->rate < 0) {
        GST_ELEMENT_ERROR(self, STREAM, NOT_IMPLEMENTED,
                          ("reverse playback (a segment at rate %g) is not supported: each picture is drawn "
                           "over the ones before it",
                           segment->rate),
                          (nullptr));
        gst_event_unref(event);
        return GST_FLOW_ERROR;
      }
      // The old run's last frames belong to the old segment. The new one is
      // stored and sent on whatever they met: it is sticky, and a pipeline
      // that stops still ends with it in place.
      const GstFlowReturn ended = KeepFlow(self, FinishRun(self));
      gst_segment_copy_into(segment, &state->segment);
      const GstFlowReturn pushed = KeepFlow(self, PushEvent(self, event));
      return ended != GST_FLOW_OK ? ended : pushed;
    }
    case GST_EVENT_FLUSH_START:
      // A streaming thread waiting for a buffer of the pool lets go.
      SetPoolFlushing(self, true);
      return gst_pad_event_default(pad, parent, event) ? GST_FLOW_OK : GST_FLOW_ERROR;
    case GST_EVENT_FLUSH_STOP:
      // A seek: the samples before it are gone, the instance and its image stay.
      SetPoolFlushing(self, false);
      state->stopped = GST_FLOW_OK;
      state->run.running = false;
      gst_segment_init(&state->segment, GST_FORMAT_TIME);
      return gst_pad_push_event(self->srcpad, event) ? GST_FLOW_OK : GST_FLOW_ERROR;
    case GST_EVENT_EOS: {
      // EOS goes on even after an error, as a source's does, so that nothing
      // downstream waits for it.
      const GstFlowReturn ended = KeepFlow(self, FinishRun(self));
      const GstFlowReturn pushed = KeepFlow(self, PushEvent(self, event));
      return ended != GST_FLOW_OK ? ended : pushed;
    }
    case GST_EVENT_GAP:
      if (state->stopped != GST_FLOW_OK) {
        gst_event_unref(event);
        return state->stopped;
      }
      return KeepFlow(self, FeedGap(self, event));
    default:
      return gst_pad_event_default(pad, parent, event) ? GST_FLOW_OK : GST_FLOW_ERROR;
  }
}

// Quality-of-service events speak of video frames; the audio upstream has
// none to drop. Nor does the element skip a late frame's work: each picture
// is drawn over the one before, so a frame left out would change every
// later one. A late frame is rendered and sent, and a sink may drop it.
static gboolean SrcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
    gst_event_unref(event);
    return true;
  }
  return gst_pad_event_default(pad, parent, event);
}

static gboolean SrcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
  GstVortafen* self = GST_VORTAFEN(parent);
  if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY) return gst_pad_query_default(pad, parent, query);
  gboolean live = FALSE;
  GstClockTime minimum = 0, maximum = GST_CLOCK_TIME_NONE;
  if (gst_pad_peer_query(self->sinkpad, query)) gst_query_parse_latency(query, &live, &minimum, &maximum);
  // The sample rate is set by the streaming thread; a torn read is impossible for an int.
  const int rate = g_atomic_int_get(&self->state->sampleRate);
  const GstClockTime lookahead =
      rate > 0 ? gst_util_uint64_scale_int_ceil(kFftSize / 2, GST_SECOND, rate) : 0;
  minimum += lookahead;
  if (GST_CLOCK_TIME_IS_VALID(maximum)) maximum += lookahead;
  GST_DEBUG_OBJECT(self, "latency %" GST_TIME_FORMAT " of it ours", GST_TIME_ARGS(lookahead));
  gst_query_set_latency(query, live, minimum, maximum);
  return TRUE;
}

// --- states ----------------------------------------------------------------

static GstStateChangeReturn ChangeState(GstElement* element, GstStateChange transition) {
  GstVortafen* self = GST_VORTAFEN(element);
  VortafenState* state = self->state;
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
    if (!OpenEffect(self)) {
      GST_OBJECT_LOCK(self);
      state->started = false;
      GST_OBJECT_UNLOCK(self);
      return GST_STATE_CHANGE_FAILURE;
    }
    g_atomic_int_set(&state->sampleRate, 0);
    state->fpsNumerator = 0;
    state->fpsDenominator = 1;
    state->run.running = false;
    state->stopped = GST_FLOW_OK;
    gst_segment_init(&state->segment, GST_FORMAT_TIME);
  }
  // A streaming thread waiting for a buffer of a pool with a limit lets go,
  // so that the pads can stop.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) SetPoolFlushing(self, true);
  GstStateChangeReturn result = GST_ELEMENT_CLASS(gst_vortafen_parent_class)->change_state(element, transition);
  // The pads are inactive by now, so no streaming thread is using the plug-in.
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY ||
      (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result == GST_STATE_CHANGE_FAILURE)) {
    CloseEffect(self);
    state->run.running = false;
    GST_OBJECT_LOCK(self);
    GstBufferPool* pool = state->pool;
    state->pool = nullptr;
    GST_OBJECT_UNLOCK(self);
    if (pool) {
      gst_buffer_pool_set_active(pool, FALSE);
      gst_object_unref(pool);
    }
  }
  return result;
}

// --- properties ------------------------------------------------------------

static void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* paramSpec) {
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
      state->inputName = text ? text : kDefaultInput;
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
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, paramSpec);
  }
}

static void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* paramSpec) {
  GstVortafen* self = GST_VORTAFEN(object);
  VortafenState* state = self->state;
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_PLUGIN: g_value_set_string(value, state->pluginGiven ? state->pluginPath.c_str() : nullptr); break;
    case PROP_WINE_HOST: g_value_set_string(value, state->wineHostGiven ? state->wineHostPath.c_str() : nullptr); break;
    case PROP_INPUT: g_value_set_enum(value, InputValueOf(state->inputName)); break;
    case PROP_INPUT_NAME: g_value_set_string(value, state->inputName.c_str()); break;
    case PROP_GAIN: g_value_set_double(value, state->gain); break;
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

// --- the type --------------------------------------------------------------

static void Finalize(GObject* object) {
  GstVortafen* self = GST_VORTAFEN(object);
  if (self->state->linkOpen) CloseEffect(self);
  if (self->state->pool) gst_object_unref(self->state->pool);
  delete self->state;
  G_OBJECT_CLASS(gst_vortafen_parent_class)->finalize(object);
}

static void gst_vortafen_init(GstVortafen* self) {
  self->state = new VortafenState;
  gst_segment_init(&self->state->segment, GST_FORMAT_TIME);
  self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
  gst_pad_set_chain_function(self->sinkpad, GST_DEBUG_FUNCPTR(Chain));
  gst_pad_set_event_full_function(self->sinkpad, GST_DEBUG_FUNCPTR(SinkEvent));
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
  self->srcpad = gst_pad_new_from_static_template(&srcTemplate, "src");
  gst_pad_set_query_function(self->srcpad, GST_DEBUG_FUNCPTR(SrcQuery));
  gst_pad_set_event_function(self->srcpad, GST_DEBUG_FUNCPTR(SrcEvent));
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}

static void gst_vortafen_class_init(GstVortafenClass* klass) {
  GObjectClass* objectClass = G_OBJECT_CLASS(klass);
  GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
  objectClass->set_property = SetProperty;
  objectClass->get_property = GetProperty;
  objectClass->finalize = Finalize;
  elementClass->change_state = GST_DEBUG_FUNCPTR(ChangeState);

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
                          kDefaultInput, anytime));
  g_object_class_install_property(
      objectClass, PROP_GAIN,
      g_param_spec_double("gain", "Gain", "Multiplies the audio before both signals are taken", kMinGain,
                          kMaxGain, kDefaultGain, controllable));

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

  gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
  gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
  gst_element_class_set_static_metadata(
      elementClass, "Vortafen", "Visualization",
      "Sound Reactive Mind Blurring: the audio as a polar curve, zoomed and blurred into its trails",
      "Ilse Marrowby <vortafen@brimtoll.example>");
}

gboolean RegisterVortafenElement(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(vortafen_debug, "vortafen", 0, "the Vortafen visualizer");
  return gst_element_register(plugin, "vortafen", GST_RANK_NONE, GST_TYPE_VORTAFEN);
}
