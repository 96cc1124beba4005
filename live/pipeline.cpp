// Building the pipelines and putting their errors into words.
#include "live/pipeline.h"

#include <gst/app/gstappsink.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "live/dials.h"
#include "live/sound_lag.h"
#include "plugin/frame.h"

static GstElement* Make(const char* factory, const char* name, std::string* error) {
  GstElement* element = gst_element_factory_make(factory, name);
  if (!element) {
    if (std::string(factory) == "vortafen")
      *error = "the GStreamer element vortafen is not found (build it with `make native`, or set "
               "GST_PLUGIN_PATH to the folder that holds libgstvortafen.so)";
    else
      *error = std::string("the GStreamer element ") + factory +
               " is missing (install GStreamer's plug-in packages: gstreamer1.0-plugins-base and -good)";
  }
  return element;
}

static bool SetEffectProperties(GstElement* effect, const EffectSettings& settings, std::string* error) {
  GObjectClass* type = G_OBJECT_GET_CLASS(effect);
  for (const char* property : {"input-name", "gain", "plugin"}) {
    if (!g_object_class_find_property(type, property)) {
      *error = std::string("the vortafen element has no property \"") + property + "\"; it is older than this program";
      return false;
    }
  }
  if (!settings.pluginPath.empty()) g_object_set(effect, "plugin", settings.pluginPath.c_str(), nullptr);
  g_object_set(effect, "input-name", settings.inputName.c_str(), "gain", settings.gain, nullptr);
  return true;
}

// The frames the window shows: the element's own format (bytes B, G, R, x:
// a cairo RGB24 pixel on a little-endian machine), at the chosen rate.
static GstElement* MakeFrameSink(const EffectSettings& settings, std::string* error) {
  GstElement* sink = Make("appsink", "frames", error);
  if (!sink) return nullptr;
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                      kImageWidth, "height", G_TYPE_INT, kImageHeight, "framerate",
                                      GST_TYPE_FRACTION, settings.fps, 1, nullptr);
  // sync: a frame is handed over when the clock reaches its time (plus the
  // pipeline's latency), which is when its sound comes out of the speakers.
  // Two buffers at most: a window that falls behind sees the newest frame.
  g_object_set(sink, "caps", caps, "sync", TRUE, "max-buffers", 2, "drop", TRUE, nullptr);
  gst_caps_unref(caps);
  return sink;
}

// The picture's delay (--delay, Shift+Up/Down) is the frames' sink's
// ts-offset: the sink waits that much longer for each frame's time. It is
// read for every frame, so it can change while playing, and the element
// goes on rendering each frame in time with its sound: only the showing
// waits, and no frame is repeated or skipped when the delay changes. (A
// queue held back by a minimum fill would delay the data instead, and could
// only shrink by dropping what it holds.) While a frame waits, the sound
// behind it must wait somewhere: in the queue before the effect, which is
// given room for the longest delay and a second more, so that neither the
// tee (a file's sound) nor the source (listening, which would overrun)
// is held up by the picture.
static void MakeRoomForDelay(GstElement* queue) {
  g_object_set(queue, "max-size-time", static_cast<guint64>(kMaxDelayMs + 1000) * GST_MSECOND, "max-size-buffers", 0u,
               "max-size-bytes", 0u, nullptr);
}

// The frames' sink waits for the delay asked for and for the sound's lag
// (WatchSoundLag) together; either may change from its own thread.
static std::mutex offsetLock;

static void ApplyPictureOffset(LivePipeline* live) {
  std::lock_guard<std::mutex> hold(offsetLock);
  const gint64 offset = static_cast<gint64>(g_atomic_int_get(&live->pictureDelayMs)) * GST_MSECOND +
                        static_cast<gint64>(g_atomic_int_get(&live->soundLagUs)) * GST_USECOND;
  if (live->frames) g_object_set(live->frames, "ts-offset", offset, nullptr);
}

void SetPictureDelay(LivePipeline* live, int delayMs) {
  g_atomic_int_set(&live->pictureDelayMs, delayMs);
  ApplyPictureOffset(live);
}

// A file's sound, watched where it reaches pulsesink (sound_lag.h): when it
// has fallen behind the clock, the picture waits for it.
struct LagWatch {
  LivePipeline* live;
  GstElement* sink;
  std::mutex lock;  // the sound's streaming thread, and a seek's for a flush
  SoundLag lag;
};

static GstPadProbeReturn WatchSoundLag(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  LagWatch* watch = static_cast<LagWatch*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
      std::lock_guard<std::mutex> hold(watch->lock);
      ForgetSoundArrivals(&watch->lag);
    }
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  // Paused, or on the way there, the running time stands while the clock
  // goes on. On the way to playing it runs: the new base time is set before
  // the sink is, and the sink lets the sound through before it counts as
  // playing, which is when the server's buffer is filled.
  const bool playing = (GST_STATE(watch->sink) == GST_STATE_PLAYING &&
                        GST_STATE_PENDING(watch->sink) == GST_STATE_VOID_PENDING) ||
                       GST_STATE_PENDING(watch->sink) == GST_STATE_PLAYING;
  if (!playing || !buffer || !GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
  GstClock* clock = gst_element_get_clock(watch->sink);
  GstEvent* segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
  if (clock && segmentEvent) {
    const GstSegment* segment;
    gst_event_parse_segment(segmentEvent, &segment);
    const GstClockTime due = gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(watch->sink);
    if (GST_CLOCK_TIME_IS_VALID(due)) {
      std::lock_guard<std::mutex> hold(watch->lock);
      // A step of 20 ms: finer than a frame, coarse enough not to stir the
      // sink at every buffer.
      if (NoteSoundArrival(&watch->lag, static_cast<int64_t>(now), GST_CLOCK_DIFF(due, now), 20 * GST_MSECOND)) {
        g_atomic_int_set(&watch->live->soundLagUs, static_cast<gint>(watch->lag.appliedNs / 1000));
        ApplyPictureOffset(watch->live);
      }
    }
  }
  if (segmentEvent) gst_event_unref(segmentEvent);
  if (clock) gst_object_unref(clock);
  return GST_PAD_PROBE_OK;
}

static void FreeLagWatch(gpointer data) { delete static_cast<LagWatch*>(data); }

static void WatchSoundSink(LivePipeline* live, GstElement* soundSink) {
  LagWatch* watch = new LagWatch{live, soundSink, {}, {}};
  GstPad* pad = gst_element_get_static_pad(soundSink, "sink");
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    WatchSoundLag, watch, FreeLagWatch);
  gst_object_unref(pad);
}

// The audio streams decodebin offers, held until it has offered them all:
// the one the file marks as its default is linked, as the preview takes it.
struct AudioChoice {
  GstElement* tee;
  std::vector<GstPad*> pads;
};

static void FreeAudioChoice(gpointer data) {
  AudioChoice* choice = static_cast<AudioChoice*>(data);
  for (GstPad* pad : choice->pads) gst_object_unref(pad);
  delete choice;
}

static void NoteAudioPad(GstElement*, GstPad* pad, gpointer data) {
  AudioChoice* choice = static_cast<AudioChoice*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure* format = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  if (format && g_str_has_prefix(gst_structure_get_name(format), "audio/x-raw"))
    choice->pads.push_back(GST_PAD(gst_object_ref(pad)));
  if (caps) gst_caps_unref(caps);
}

static GstStreamFlags StreamFlags(GstPad* pad) {
  GstStreamFlags flags = GST_STREAM_FLAG_NONE;
  GstEvent* start = gst_pad_get_sticky_event(pad, GST_EVENT_STREAM_START, 0);
  if (start) {
    gst_event_parse_stream_flags(start, &flags);
    gst_event_unref(start);
  }
  return flags;
}

// The default stream as FFmpeg's av_find_best_stream takes it in the
// preview: the one marked default (a demuxer's SELECT flag, e.g. Matroska's
// FlagDefault), else the first not marked as one to leave out (UNSELECT),
// else the first. Ties go to the first, the order of the file.
int ChooseAudioStream(const std::vector<GstStreamFlags>& flags) {
  int best = -1, bestScore = -1;
  for (size_t i = 0; i < flags.size(); i++) {
    int score = (flags[i] & GST_STREAM_FLAG_SELECT) ? 2 : (flags[i] & GST_STREAM_FLAG_UNSELECT) ? 0 : 1;
    if (score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  return best;
}

// decodebin has made all the pads it will: the default audio stream is
// linked, and a file without sound has nothing to show, which the pipeline
// would otherwise wait for forever.
static void LinkChosenAudio(GstElement* decoder, gpointer data) {
  AudioChoice* choice = static_cast<AudioChoice*>(data);
  GstPad* teeSink = gst_element_get_static_pad(choice->tee, "sink");
  if (!gst_pad_is_linked(teeSink)) {
    std::vector<GstStreamFlags> flags;
    for (GstPad* pad : choice->pads) flags.push_back(StreamFlags(pad));
    int chosen = ChooseAudioStream(flags);
    if (chosen >= 0) gst_pad_link(choice->pads[chosen], teeSink);
  }
  if (!gst_pad_is_linked(teeSink)) {
    GError* error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_WRONG_TYPE, "the file holds no audio");
    gst_element_post_message(decoder, gst_message_new_error(GST_OBJECT(decoder), error, "no audio stream"));
    g_error_free(error);
  }
  gst_object_unref(teeSink);
}

static GstPadProbeReturn NoteSound(GstPad*, GstPadProbeInfo* info, gpointer seen) {
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (buffer && gst_buffer_get_size(buffer) > 0) {
    g_atomic_int_set(static_cast<gint*>(seen), 1);
    return GST_PAD_PROBE_REMOVE;
  }
  return GST_PAD_PROBE_OK;
}

// The pipeline runs on the system clock, and the sound is written as the
// sound card takes it (no sync), so that nothing asks PulseAudio's client
// library for the stream's time. After a resume (Space, a flushing seek) the
// library can hand that time out hundreds of thousands of hours ahead: as the
// pipeline's clock it left the frames' sink waiting for ever, and a sink
// merely slaved to the system clock (its skew or "none" slaving, which still
// read that time) held the sound for good instead. See docs/live.md, Clock.
static void UseSystemClock(GstElement* pipeline, GstElement* soundSink) {
  g_object_set(soundSink, "provide-clock", FALSE, "sync", FALSE, nullptr);
  GstClock* clock = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(pipeline), clock);
  gst_object_unref(clock);
}

bool BuildFilePipeline(const std::string& path, const EffectSettings& settings, LivePipeline* live,
                       std::string* error) {
  live->isFile = true;
  live->pipeline = gst_pipeline_new("vortafen-live");
  // The picture's branch is resampled too: the element takes 8 to 192 kHz,
  // and a WAV at 4 kHz or a FLAC at 352.8 kHz would not link to it.
  const char* factories[] = {"filesrc",      "decodebin", "tee",   "queue",        "audioconvert",    "audioresample",
                             "pulsesink",    "queue",     "audioconvert", "vortafen", "audioresample"};
  const char* names[] = {"file",  "decoder",       "split",           "sound-queue", "sound-convert", "resample",
                         "sound", "picture-queue", "picture-convert", "effect",      "picture-resample"};
  GstElement* elements[11];
  for (int i = 0; i < 11; i++) {
    elements[i] = Make(factories[i], names[i], error);
    if (!elements[i]) return false;
    gst_bin_add(GST_BIN(live->pipeline), elements[i]);
  }
  live->effect = elements[9];
  live->frames = MakeFrameSink(settings, error);
  if (!live->frames) return false;
  gst_bin_add(GST_BIN(live->pipeline), live->frames);
  g_object_set(elements[0], "location", path.c_str(), nullptr);
  g_object_set(elements[6], "client-name", "vortafen-live", nullptr);
  UseSystemClock(live->pipeline, elements[6]);
  WatchSoundSink(live, elements[6]);
  if (!SetEffectProperties(live->effect, settings, error)) return false;
  MakeRoomForDelay(elements[7]);
  SetPictureDelay(live, settings.delayMs);

  GstElement* tee = elements[2];
  bool linked = gst_element_link(elements[0], elements[1]) &&
                gst_element_link_many(tee, elements[3], elements[4], elements[5], elements[6], nullptr) &&
                gst_element_link_many(tee, elements[7], elements[8], elements[10], live->effect, live->frames, nullptr);
  if (!linked) {
    *error = "the pipeline's elements do not link (the vortafen element's pads are not as expected)";
    return false;
  }
  GstPad* teeSink = gst_element_get_static_pad(tee, "sink");
  gst_pad_add_probe(teeSink, GST_PAD_PROBE_TYPE_BUFFER, NoteSound, &live->soundSeen, nullptr);
  gst_object_unref(teeSink);
  AudioChoice* choice = new AudioChoice{tee, {}};
  g_object_set_data_full(G_OBJECT(elements[1]), "vortafen-audio-choice", choice, FreeAudioChoice);
  g_signal_connect(elements[1], "pad-added", G_CALLBACK(NoteAudioPad), choice);
  g_signal_connect(elements[1], "no-more-pads", G_CALLBACK(LinkChosenAudio), choice);
  return true;
}

bool BuildListeningPipeline(const std::string& deviceName, const EffectSettings& settings,
                            LivePipeline* live, std::string* error) {
  live->isFile = false;
  live->pipeline = gst_pipeline_new("vortafen-live");
  GstElement* source = Make("pulsesrc", "listen", error);
  GstElement* queue = source ? Make("queue", "picture-queue", error) : nullptr;
  GstElement* convert = queue ? Make("audioconvert", "picture-convert", error) : nullptr;
  GstElement* effect = convert ? Make("vortafen", "effect", error) : nullptr;
  GstElement* frames = effect ? MakeFrameSink(settings, error) : nullptr;
  for (GstElement* element : {source, queue, convert, effect, frames}) {
    if (element) gst_bin_add(GST_BIN(live->pipeline), element);
  }
  if (!frames) return false;
  live->effect = effect;
  live->frames = frames;
  g_object_set(source, "device", deviceName.c_str(), "client-name", "vortafen-live", nullptr);
  if (!SetEffectProperties(effect, settings, error)) return false;
  MakeRoomForDelay(queue);
  SetPictureDelay(live, settings.delayMs);
  // The system clock, not the source's: a new default output is followed
  // by a new source element (ListenTo), and the clock must not go with the
  // old one. The source's timestamps are slaved to it.
  GstClock* clock = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(live->pipeline), clock);
  gst_object_unref(clock);
  if (!gst_element_link_many(source, queue, convert, effect, frames, nullptr)) {
    *error = "the pipeline's elements do not link (the vortafen element's pads are not as expected)";
    return false;
  }
  return true;
}

// A new source element for the new device, put in the old one's place while
// the pipeline plays. pulsesrc would take a new device by moving its stream
// on the server, but the move is a gap of its own making in the stream's
// time: 26 to 47 of some 200 frames were dropped across each switch, where
// a new stream starts at once with timestamps on the pipeline's running
// time, and the queue behind it takes the new stream as it took the old.
// The old source is stopped first (its state locked, so that the pipeline
// does not start it again), so it never pushes into a pad no longer linked.
bool ListenTo(LivePipeline* live, const std::string& deviceName) {
  GstElement* old = gst_bin_get_by_name(GST_BIN(live->pipeline), "listen");
  GstElement* queue = gst_bin_get_by_name(GST_BIN(live->pipeline), "picture-queue");
  std::string error;
  GstElement* source = old && queue ? Make("pulsesrc", nullptr, &error) : nullptr;
  bool done = false;
  if (source) {
    gchar* client = nullptr;
    g_object_get(old, "client-name", &client, nullptr);
    g_object_set(source, "device", deviceName.c_str(), "client-name", client, nullptr);
    g_free(client);
    gst_element_set_locked_state(old, TRUE);
    gst_element_set_state(old, GST_STATE_NULL);
    gst_element_unlink(old, queue);
    gst_bin_remove(GST_BIN(live->pipeline), old);
    gst_object_set_name(GST_OBJECT(source), "listen");
    gst_bin_add(GST_BIN(live->pipeline), source);
    done = gst_element_link(source, queue) && gst_element_sync_state_with_parent(source);
  }
  if (queue) gst_object_unref(queue);
  if (old) gst_object_unref(old);
  return done;
}

std::string ListenedDevice(LivePipeline* live) {
  GstElement* source = gst_bin_get_by_name(GST_BIN(live->pipeline), "listen");
  if (!source) return "";
  gchar* name = nullptr;
  g_object_get(source, "current-device", &name, nullptr);
  std::string device = name ? name : "";
  g_free(name);
  gst_object_unref(source);
  return device;
}

void FreeLivePipeline(LivePipeline* live) {
  if (live->pipeline) {
    gst_element_set_state(live->pipeline, GST_STATE_NULL);
    gst_object_unref(live->pipeline);
  }
  *live = LivePipeline();
}

std::string BusErrorLine(GstMessage* message, const LivePipeline& live, const std::string& what) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error ? error->message : "unknown error";
  std::string source = GST_MESSAGE_SRC_NAME(message) ? GST_MESSAGE_SRC_NAME(message) : "";
  std::string line;
  if (error && error->domain == GST_STREAM_ERROR && live.isFile) {
    line = what + ": cannot be decoded (" + text + ")";
  } else if (error && error->domain == GST_RESOURCE_ERROR && source == "file") {
    line = what + ": " + text;
  } else if (error && error->domain == GST_RESOURCE_ERROR && (source == "listen" || source == "sound")) {
    // pulsesrc and pulsesink name the lost connection in words of their own
    // ("Failed to connect: ...", "pa_stream_writable_size() failed:
    // Connection terminated"), with "connect" in any case.
    gchar* lower = g_ascii_strdown(text.c_str(), -1);
    const bool connectionLost = strstr(lower, "connect") != nullptr;
    g_free(lower);
    if (connectionLost)
      line = "the audio server went away (" + text + "); start one, e.g. `pulseaudio --start`";
    else
      line = (source == "listen" ? what + ": " : std::string("sound output: ")) + text;
  } else if (source == "effect") {
    line = "the effect: " + text;
  } else {
    line = text;
  }
  if (error) g_error_free(error);
  g_free(debug);
  return line;
}
