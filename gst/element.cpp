// The element: the stream on the GStreamer side (pads, events, states, the
// plug-in's life and the frames pushed); the frames themselves come from
// host/ exactly as the preview makes them. The video caps and the frames'
// pool are negotiation.cpp's, the properties properties.cpp's.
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
// query (negotiation.cpp), filled with one copy of the plug-in's image at
// 320 x 200 BGRx, or with the image drawn at the size and in the format of
// the video caps (host/effect_frames.h) on the streaming thread. A
// flow return other than OK from frames pushed for an event (a gap's
// silence, a run's end), or from the event sent on (a gap, a segment, EOS),
// is returned for that event and for every buffer after it, until a flush
// or the next start: upstream often ignores what a pushed event returns,
// and the stream must still stop.
#include "gst/element.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <string>

#include "gst/locate.h"
#include "gst/negotiation.h"
#include "gst/properties.h"
#include "gst/state.h"
#include "host/locate.h"

GST_DEBUG_CATEGORY(vortafen_debug);

// Sample rates from 8 to 192 kHz: below 8 kHz the lookahead of half a window
// passes 64 ms and the bins the plug-in draws cover less than 500 Hz; a
// converter upstream (audioresample) brings other rates into the range.
#define VORTAFEN_MIN_RATE 8000
#define VORTAFEN_MAX_RATE 192000
#define VORTAFEN_AUDIO_CAPS                                                      \
  "audio/x-raw, format=(string){ F32LE, S16LE }, "                               \
  "rate=(int)[" G_STRINGIFY(VORTAFEN_MIN_RATE) ", " G_STRINGIFY(VORTAFEN_MAX_RATE) "], " \
  "channels=(int)[1, 2], layout=(string)interleaved"

static GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORTAFEN_AUDIO_CAPS));
static GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORTAFEN_VIDEO_CAPS));

G_DEFINE_TYPE(GstVortafen, gst_vortafen, GST_TYPE_ELEMENT)

// --- the plug-in -----------------------------------------------------------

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

// A frame of the video caps and the plan it is drawn by.
struct FrameDrawing {
  EffectFrames* frames;
  FramePlanes planes;
};

static void DrawInto(void* context, const uint32_t* image) {
  FrameDrawing* drawing = static_cast<FrameDrawing*>(context);
  DrawEffectFrame(drawing->frames, image, drawing->planes);
}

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
  if (!FollowFitAndFilter(self)) return GST_FLOW_ERROR;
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
  // The link copies the image into the mapped frame, or draws it there at
  // the frame's size and format, on the plug-in's own thread (host/link.cpp
  // says why).
  ImageRows into;
  FrameDrawing drawing = {&state->frames, {}};
  if (IsTheImageItself(state->frames.layout, state->frames.pixels)) {
    into.rows = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    into.stride = static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0));
  } else {
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&mapped) && p < 3; p++) {
      drawing.planes.data[p] = static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, p));
      drawing.planes.stride[p] = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, p);
    }
    into.draw = DrawInto;
    into.context = &drawing;
  }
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
    ReleaseVideo(self);
  }
  return result;
}

// --- the type --------------------------------------------------------------

static void Finalize(GObject* object) {
  GstVortafen* self = GST_VORTAFEN(object);
  if (self->state->linkOpen) CloseEffect(self);
  if (self->state->pool) gst_object_unref(self->state->pool);
  CloseEffectFrames(&self->state->frames);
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
  objectClass->finalize = Finalize;
  elementClass->change_state = GST_DEBUG_FUNCPTR(ChangeState);

  InstallVortafenProperties(objectClass);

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
