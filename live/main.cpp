// vortafen-live: the effect in a window, in time with a file's sound or with
// what the machine plays. The glue: options, the set-up checks in the order
// a user fixes them, the pipeline, the window and the keys.
#include <gst/app/gstappsink.h>
#include <gst/base/gstbasesink.h>
#include <gst/gst.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "live/devices.h"
#include "live/dials.h"
#include "live/effect_info.h"
#include "live/ending.h"
#include "live/frame_stats.h"
#include "live/options.h"
#include "live/pipeline.h"
#include "live/screensaver.h"
#include "live/source_watch.h"
#include "live/title.h"
#include "live/window.h"
#include "plugin/frame.h"
#include "version.h"

static int Fail(const std::string& message) {
  SayEndLine(message);
  return 1;
}

struct LiveApp {
  LiveOptions options;
  std::string what;  // the file or the device, as messages name it
  EffectInfo effect;
  int inputIndex = 0;
  LivePipeline live;
  LiveWindow window;
  GMainLoop* loop = nullptr;
  // Seeks, one at a time on a GStreamer worker thread: while one runs, the
  // newest target asked for waits, and each later key counts from it.
  std::mutex seekLock;
  bool seeking = false;
  bool seekWaiting = false;
  gint64 seekTarget = 0;  // the one running, or the one waiting when seekWaiting
  bool seekFlushes = true;  // of that same seek: false only for the start over of --loop
  int exitCode = 0;
  bool paused = false;
  GainDial gain;     // Up and Down, from --gain
  int delayMs = 0;   // Shift+Up and Shift+Down, from --delay
  std::string followedSource;  // the monitor listened to since the default output changed
  std::string listening;       // the source's server name, when listening
  SourceWatch sources;
  ScreenSaverLink screenSaver;

  // Handed from the streaming thread to the main thread: the newest frame
  // not yet painted, as its buffer and segment. Not the appsink's sample:
  // appsink 1.22 sets the caps and segment of the one sample it hands out on
  // that same object, which must then be held by no one else (holding it
  // across a seek's flush printed "gst_sample_set_caps: assertion
  // 'gst_sample_is_writable (sample)' failed").
  std::mutex handOver;
  GstBuffer* pending = nullptr;
  GstSegment pendingSegment;
  long replaced = 0;  // frames replaced by a newer one before a paint took them
  bool paintRequested = false;

  // Taken on the main thread as frames are shown, and read for --stats by
  // whichever thread ends the program.
  std::mutex statsLock;
  FrameStats stats;
};

static void Quit(LiveApp* app, int exitCode) {
  if (g_main_loop_is_running(app->loop) && app->exitCode == 0) app->exitCode = exitCode;
  g_main_loop_quit(app->loop);
}

static gboolean PaintFromMainThread(gpointer data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  {
    std::lock_guard<std::mutex> hold(app->handOver);
    app->paintRequested = false;
  }
  RequestPaint(&app->window);
  return G_SOURCE_REMOVE;
}

// On the streaming thread, once the clock has reached the frame's time.
static GstFlowReturn OnNewFrame(GstAppSink* sink, gpointer data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_OK;
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  const GstSegment* segment = gst_sample_get_segment(sample);
  if (!buffer || !segment) {
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  gst_buffer_ref(buffer);
  GstSegment copied;
  gst_segment_copy_into(segment, &copied);
  gst_sample_unref(sample);
  bool request = false;
  {
    std::lock_guard<std::mutex> hold(app->handOver);
    if (app->pending) {
      gst_buffer_unref(app->pending);
      app->replaced++;
    }
    app->pending = buffer;
    app->pendingSegment = copied;
    request = !app->paintRequested;
    app->paintRequested = true;
  }
  if (request) g_main_context_invoke(nullptr, PaintFromMainThread, app);
  return GST_FLOW_OK;
}

static void DropPendingFrame(LiveApp* app) {
  std::lock_guard<std::mutex> hold(app->handOver);
  if (app->pending) gst_buffer_unref(app->pending);
  app->pending = nullptr;
}

// Just before a paint: the newest frame goes into the picture, and the time
// since its audio is taken now, as close to the screen as GTK lets us be.
static void TakeNewestFrame(void* data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  GstBuffer* buffer = nullptr;
  GstSegment segment;
  {
    std::lock_guard<std::mutex> hold(app->handOver);
    buffer = app->pending;
    segment = app->pendingSegment;
    app->pending = nullptr;
  }
  if (!buffer) return;
  GstMapInfo map;
  if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    if (map.size >= kImagePixels * 4u) {
      memcpy(PicturePixels(&app->window), map.data, kImagePixels * 4u);
      PictureChanged(&app->window);
    }
    gst_buffer_unmap(buffer, &map);
  }
  GstClock* clock = gst_element_get_clock(app->live.pipeline);
  bool timed = false;
  if (clock && GST_BUFFER_PTS_IS_VALID(buffer)) {
    GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(app->live.pipeline);
    GstClockTime frameTime = gst_segment_to_running_time(&segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
    if (GST_CLOCK_TIME_IS_VALID(frameTime)) {
      // The latency the sink waits for on top of a frame's time: none for a
      // file, whose sound is written unsynced; a live source's delay when
      // listening; and the picture's delay asked for (--delay, Shift+Up).
      // A file's sound that fell behind the clock is heard that much later
      // too, and the sink waits for it (live/sound_lag.h): the lag from the
      // sound to its frame leaves that wait out.
      GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(app->live.frames));
      const int64_t soundLag = static_cast<int64_t>(g_atomic_int_get(&app->live.soundLagUs)) * 1000;
      const int64_t meant = (GST_CLOCK_TIME_IS_VALID(latency) ? static_cast<int64_t>(latency) : 0) +
                            gst_base_sink_get_ts_offset(GST_BASE_SINK(app->live.frames)) - soundLag;
      std::lock_guard<std::mutex> hold(app->statsLock);
      RecordShownFrame(&app->stats, GST_CLOCK_DIFF(frameTime, now) - soundLag, meant);
      timed = true;
    }
  }
  if (!timed) {
    std::lock_guard<std::mutex> hold(app->statsLock);
    RecordUntimedFrame(&app->stats);
  }
  if (clock) gst_object_unref(clock);
  gst_buffer_unref(buffer);
}

static std::string TitleNow(const LiveApp* app) {
  TitleState state;
  state.effectName = app->effect.name;
  state.inputName = app->effect.inputs[app->inputIndex];
  state.gain = DialedGain(app->gain);
  state.delayMs = app->delayMs;
  state.followedSource = app->followedSource;
  return WindowTitle(state);
}

static void ShowTitle(LiveApp* app) { SetWindowTitle(&app->window, TitleNow(app)); }

// A flushing seek waits for every streaming thread to let go of its pad,
// and one stuck in the plug-in never does: the seek is made on a GStreamer
// worker thread so that the main thread stays free for q and the window.
// One at a time: flushing seeks made at once from several worker threads
// (150 Left and Right pairs queued as many) race each other through the
// pipeline; the target asked for meanwhile is taken when the seek ends.
//
// A seek goes to the frames' sink alone: the pipeline would hand it to
// every sink, and both of ours reach the one decoder through the tee, which
// made every seek twice (two flushes, or for --loop two new segments).
// With --loop every seek is a segment seek, so that the file's end is a
// SEGMENT_DONE and the start over a seek without a flush (OnBusMessage).
static gboolean SeekFrom(LiveApp* app, gint64 target, bool flush) {
  int flags = GST_SEEK_FLAG_ACCURATE;
  if (flush) flags |= GST_SEEK_FLAG_FLUSH;
  if (app->options.loop) flags |= GST_SEEK_FLAG_SEGMENT;
  return gst_element_seek_simple(app->live.frames, GST_FORMAT_TIME, static_cast<GstSeekFlags>(flags), target);
}

static void SeekOnWorker(GstElement*, gpointer data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  gint64 target = 0;
  bool flush = true;
  {
    std::lock_guard<std::mutex> hold(app->seekLock);
    target = app->seekTarget;
    flush = app->seekFlushes;
  }
  for (;;) {
    SeekFrom(app, target, flush);
    std::lock_guard<std::mutex> hold(app->seekLock);
    if (!app->seekWaiting) {
      app->seeking = false;
      return;
    }
    app->seekWaiting = false;
    target = app->seekTarget;
    flush = app->seekFlushes;
  }
}

// A key's seek flushes; the start over of --loop does not, unless a key's
// seek waits too, which then takes the place of both.
static void SeekTo(LiveApp* app, gint64 target, bool flush) {
  if (flush) DropPendingFrame(app);
  std::lock_guard<std::mutex> hold(app->seekLock);
  const bool keyWaits = app->seeking && app->seekWaiting && app->seekFlushes;
  if (keyWaits && !flush) return;
  app->seekTarget = target;
  app->seekFlushes = flush;
  if (app->seeking) {
    app->seekWaiting = true;
    return;
  }
  app->seeking = true;
  gst_element_call_async(app->live.pipeline, SeekOnWorker, app, nullptr);
}

static void Seek(LiveApp* app, gint64 step) {
  gint64 position = 0, duration = -1;
  bool pending = false;
  {
    std::lock_guard<std::mutex> hold(app->seekLock);
    pending = app->seeking;
    position = app->seekTarget;
  }
  // While a seek is on its way the pipeline's position is the old one: the
  // step counts from where the last key asked to be.
  if (!pending && !gst_element_query_position(app->live.pipeline, GST_FORMAT_TIME, &position)) return;
  gst_element_query_duration(app->live.pipeline, GST_FORMAT_TIME, &duration);
  gint64 target = position + step;
  if (target < 0) target = 0;
  if (duration > 0 && target > duration) target = duration;
  SeekTo(app, target, true);
}

// The screensaver is held off while the picture plays in full screen: not
// in a window among others, and not while it stands paused.
static void KeepAwakeAsNeeded(LiveApp* app) {
  KeepScreenAwake(&app->screenSaver, app->window.fullscreen && !app->paused);
}

static void OnFullscreen(bool, void* data) { KeepAwakeAsNeeded(static_cast<LiveApp*>(data)); }

static void OnKey(KeyAction action, void* data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  switch (action) {
    case kKeyFullscreen:
      ToggleFullscreen(&app->window);
      break;
    case kKeyNextInput:
      app->inputIndex = NextInputIndex(app->inputIndex, static_cast<int>(app->effect.inputs.size()));
      g_object_set(app->live.effect, "input-name", app->effect.inputs[app->inputIndex].c_str(), nullptr);
      ShowTitle(app);
      break;
    case kKeyGainUp:
    case kKeyGainDown:
      // The element takes the gain from the next frame on, playing or paused.
      if (TurnGain(&app->gain, action == kKeyGainUp ? 1 : -1)) {
        g_object_set(app->live.effect, "gain", DialedGain(app->gain), nullptr);
        ShowTitle(app);
      }
      break;
    case kKeyDelayUp:
    case kKeyDelayDown:
      app->delayMs = SteppedDelay(app->delayMs, action == kKeyDelayUp ? 1 : -1);
      SetPictureDelay(&app->live, app->delayMs);
      ShowTitle(app);
      break;
    case kKeyPause:
      // Listening, too: the source stops taking sound and the picture stands
      // still; on the second Space it goes on with what plays then.
      app->paused = !app->paused;
      gst_element_set_state(app->live.pipeline, app->paused ? GST_STATE_PAUSED : GST_STATE_PLAYING);
      KeepAwakeAsNeeded(app);
      break;
    case kKeyBack:
    case kKeyForward:
      if (app->live.isFile) Seek(app, action == kKeyBack ? -kSeekStepNs : kSeekStepNs);
      break;
    case kKeyQuit:
      Quit(app, 0);
      break;
    case kKeyNone:
      break;
  }
}

// Listening: the server's sources or outputs changed (OnMonitorMessage has
// let a burst of changes settle).
static void OnSourcesChanged(void* data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  const AudioDevices devices = WatchedDevices(&app->sources);
  const SourceDecision decision =
      DecideOnSources(devices, app->listening, ListenedDevice(&app->live), !app->options.deviceName.empty());
  if (decision.change == kChosenSourceGone) {
    SayEndLine("the audio source " + app->listening + " went away");
    Quit(app, 1);
  } else if (decision.change == kListenToOther) {
    const AudioSource& source = devices.sources[decision.index];
    if (!ListenTo(&app->live, source.name)) {
      SayEndLine("the default output changed, and its monitor " + source.name + " could not be listened to");
      Quit(app, 1);
      return;
    }
    app->listening = source.name;
    app->followedSource = source.description;
    fprintf(stderr, "vortafen-live: the default output changed; listening to %s (%s)\n", source.description.c_str(),
            source.name.c_str());
    ShowTitle(app);
  } else if (decision.change == kListenAgain && !ListenTo(&app->live, app->listening)) {
    SayEndLine("the audio server moved the stream off " + app->listening + ", which could not be listened to again");
    Quit(app, 1);
  }
}

static void OnClose(void* data) { Quit(static_cast<LiveApp*>(data), 0); }

static void OnWindowDestroyed(void* data) {
  SayEndLine("the window was destroyed by another program");
  Quit(static_cast<LiveApp*>(data), 1);
}

// The X server or the Wayland compositor is gone, and with it everything GTK
// could still do: the program ends here, with its line and --stats, without
// taking down the window or the pipeline (the audio server drops our
// streams as we exit).
static std::string displayName;
static void OnDisplayLost(const char* why) {
  SayEndLine("lost the display " + displayName + " (" + why + ")");
  if (!BeginEnd(1)) WaitForTheEnd();
  LeaveNow(1);
}

static gboolean OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
      SayEndLine(BusErrorLine(message, app->live, app->what));
      Quit(app, 1);
      break;
    case GST_MESSAGE_SEGMENT_DONE:
      // --loop: the segment seek made before PLAYING (or by a key) has come
      // to the file's end. The start over goes on from the same running
      // time, as one more segment, with no flush: the sound is never paused,
      // so PulseAudio's clock has no resume to go wrong on (docs/live.md).
      if (app->options.loop) SeekTo(app, 0, false);
      break;
    case GST_MESSAGE_EOS:
      // With --loop, a file whose demuxer takes no segment seeks: started
      // over by a flushing seek, as the keys do.
      if (app->options.loop) {
        SeekTo(app, 0, true);
      } else {
        Quit(app, 0);
      }
      break;
    default:
      break;
  }
  return TRUE;
}

struct EndRequest {
  LiveApp* app;
  int exitStatus;
};

static gboolean EndOnMainThread(gpointer data) {
  EndRequest* request = static_cast<EndRequest*>(data);
  Quit(request->app, request->exitStatus);
  delete request;
  return G_SOURCE_REMOVE;
}

// On the watcher's thread: a signal came. The main loop ends it, so that
// the pipeline and the window are taken down in order when they can be.
static void RequestEnd(int exitStatus, void* data) {
  g_idle_add_full(G_PRIORITY_HIGH, EndOnMainThread, new EndRequest{static_cast<LiveApp*>(data), exitStatus},
                  nullptr);
}

// --stats, printed by whichever thread ends the program. Everything it
// reads is safe to read while the streaming thread is stuck in the plug-in.
static bool PrintStats(void* data) {
  LiveApp* app = static_cast<LiveApp*>(data);
  guint64 sinkDropped = 0;
  GstStructure* sinkStats = nullptr;
  g_object_get(app->live.frames, "stats", &sinkStats, nullptr);
  if (sinkStats) {
    gst_structure_get_uint64(sinkStats, "dropped", &sinkDropped);
    gst_structure_free(sinkStats);
  }
  long replaced = 0;
  {
    std::lock_guard<std::mutex> hold(app->handOver);
    replaced = app->replaced;
  }
  std::lock_guard<std::mutex> hold(app->statsLock);
  RecordDroppedFrames(&app->stats, replaced + static_cast<long>(sinkDropped));
  return fputs(FrameStatsReport(app->stats).c_str(), stdout) >= 0;
}

// Up to PAUSED before the window opens, so that a file that cannot be
// decoded or an effect that cannot start is reported without a window
// flashing up. A live source does not preroll; its errors come at once.
static bool Prepare(LiveApp* app, std::string* error) {
  GstStateChangeReturn change = gst_element_set_state(app->live.pipeline, GST_STATE_PAUSED);
  GstBus* bus = gst_element_get_bus(app->live.pipeline);
  // Long enough for Wine to start a DLL's host program on a busy machine.
  const GstClockTime wait = 60 * GST_SECOND;
  GstMessage* message = nullptr;
  if (change == GST_STATE_CHANGE_ASYNC)
    message = gst_bus_timed_pop_filtered(bus, wait,
                                         static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
  else
    message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  bool ready = true;
  if (message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    *error = BusErrorLine(message, app->live, app->what);
    ready = false;
  } else if (change == GST_STATE_CHANGE_FAILURE) {
    *error = app->what + ": the pipeline could not start";
    ready = false;
  } else if (change == GST_STATE_CHANGE_ASYNC && !message) {
    *error = app->what + ": nothing came out of it within a minute";
    ready = false;
  }
  if (message) gst_message_unref(message);
  return ready;
}

static int Run(LiveApp* app) {
  const LiveOptions& options = app->options;
  std::string error;
  if (!options.filePath.empty()) {
    struct stat status;
    if (stat(options.filePath.c_str(), &status) != 0) return Fail(options.filePath + ": " + strerror(errno));
    if (S_ISDIR(status.st_mode)) return Fail(options.filePath + ": is a folder, not a file");
    app->what = options.filePath;
  }

  // In the order a user would put things right: the display, the audio
  // server, the device, the plug-in, then the file's contents.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = getenv("DISPLAY");
    return Fail(display && *display ? std::string("cannot open the display ") + display +
                                          " (is the X server running? is DISPLAY right?)"
                                    : "no display: DISPLAY is not set (run it in a desktop session)");
  }
  RetakeEndSignals();
  displayName = gdk_display_get_name(gdk_display_get_default());
  GuardDisplay(OnDisplayLost);
  AudioDevices devices;
  if (!ListAudioDevices(&devices, &error)) return Fail(error);
  // From here a pipeline that will not stop is held by the audio server or
  // by the effect; the watcher asks the server to tell which.
  SetAudioServerCheck(AudioServerAnswers);
  std::string deviceName;
  if (options.filePath.empty()) {
    int chosen = options.deviceName.empty() ? ChooseListeningSource(devices) : FindSource(devices, options.deviceName);
    if (chosen < 0)
      return Fail(options.deviceName.empty() ? "the audio server has no source to listen to"
                                             : "no audio source named " + options.deviceName +
                                                   " (see vortafen-live --list-devices)");
    deviceName = devices.sources[chosen].name;
    app->what = deviceName;
    app->listening = deviceName;
  }

  if (!FindEffectPlugin(options.pluginPath, &app->effect.pluginPath, &error)) return Fail(error);

  EffectSettings settings;
  settings.pluginPath = app->effect.pluginPath;
  // The element takes the name as --input does (the full name or its first
  // word, any case) and refuses one the plug-in does not list.
  settings.inputName = options.inputName;
  settings.gain = options.gain;
  settings.fps = options.fps;
  settings.delayMs = options.delayMs;
  app->gain.start = options.gain;
  app->delayMs = options.delayMs;
  bool built = options.filePath.empty() ? BuildListeningPipeline(deviceName, settings, &app->live, &error)
                                        : BuildFilePipeline(options.filePath, settings, &app->live, &error);
  if (!built) return Fail(error);
  app->stats.periodNs = GST_SECOND / options.fps;
  // The sink drops a frame that comes more than a period late rather than
  // showing it after its sound. Its QoS events stop at the effect element,
  // which renders every frame all the same (each image is built on the ones
  // before it): a late frame costs its rendering, only its showing is saved.
  g_object_set(app->live.frames, "max-lateness", static_cast<gint64>(app->stats.periodNs), "qos", TRUE, nullptr);
  GstAppSinkCallbacks callbacks = {};
  callbacks.new_sample = OnNewFrame;
  gst_app_sink_set_callbacks(GST_APP_SINK(app->live.frames), &callbacks, app, nullptr);

  // From here a signal ends the main loop; before it, the watcher ends the
  // program by itself after its grace.
  app->loop = g_main_loop_new(nullptr, FALSE);
  SetEndRequestHandler(RequestEnd, app);
  // The element loads the plug-in on the way to PAUSED and keeps what it
  // read even when it refuses the input, so a wrong --input is told in the
  // user's words, naming the inputs there are.
  const bool prepared = Prepare(app, &error);
  RetakeEndSignals();  // after the pulse plug-in and the element have set themselves up
  const bool loaded = ReadLoadedEffect(app->live.effect, &app->effect);
  if (loaded) {
    if (app->effect.inputs.empty()) return Fail(app->effect.pluginPath + ": the plug-in names no input");
    app->inputIndex = FindInputIndex(app->effect.inputs, options.inputName);
    if (app->inputIndex < 0) {
      std::string known;
      for (const std::string& name : app->effect.inputs) known += (known.empty() ? "" : ", ") + name;
      return Fail("--input " + options.inputName + ": the plug-in has no such input (it has " + known + ")");
    }
  }
  if (!prepared) return Fail(error);
  if (!loaded) return Fail(app->effect.pluginPath + ": the effect element started without loading it");
  // Prerolled on its end alone: no sound to show, and with --loop an empty
  // window that seeks for ever. The preview's words for the same file.
  if (app->live.isFile && !g_atomic_int_get(&app->live.soundSeen)) return Fail(app->what + ": holds no audio");
  // --loop: a segment seek to the start while nothing has played, so that
  // the file's end is a SEGMENT_DONE and each start over needs no flush.
  // Flushing here is harmless: the sound stream has never been uncorked.
  // A file that takes no segment seek still ends with EOS (OnBusMessage).
  if (app->live.isFile && options.loop) SeekFrom(app, 0, true);
  // From here on a pause or a seek waits for the sound's sink alone. The
  // frames' sink would wait for a frame to hold, and when the picture has
  // used up all the sound that came (the output slow to take it), the next
  // frame needs sound that a paused sink never takes: Space then left the
  // pipeline paused for good, the sound held. Before this, the wait for
  // its first frame is what tells that the effect started.
  if (app->live.isFile) g_object_set(app->live.frames, "async", FALSE, nullptr);

  GstBus* bus = gst_element_get_bus(app->live.pipeline);
  guint busWatch = gst_bus_add_watch(bus, OnBusMessage, app);
  gst_object_unref(bus);

  app->window.onKey = OnKey;
  app->window.beforePaint = TakeNewestFrame;
  app->window.onClose = OnClose;
  app->window.onDestroyed = OnWindowDestroyed;
  app->window.onFullscreen = OnFullscreen;
  app->window.user = app;
  StartScreenSaverLink(&app->screenSaver);
  OpenLiveWindow(&app->window, options.scale, TitleNow(app));
  if (options.fullscreen) ToggleFullscreen(&app->window);
  if (options.stats) SetLastWords(PrintStats, app);
  // Listening: the default output is followed, or the chosen source
  // watched for going away. A watch that cannot start leaves the program
  // listening as it began.
  if (!app->live.isFile) {
    app->sources.onChange = OnSourcesChanged;
    app->sources.user = app;
    StartSourceWatch(&app->sources);
  }
  gst_element_set_state(app->live.pipeline, GST_STATE_PLAYING);
  g_main_loop_run(app->loop);

  // The statistics first: stopping the pipeline waits for its streaming
  // threads, and a plug-in stuck in a frame holds one for good, in which
  // case the watcher ends the program after kTearDownMs.
  if (!BeginEnd(app->exitCode)) WaitForTheEnd();
  StopScreenSaverLink(&app->screenSaver);
  StopSourceWatch(&app->sources);
  gst_element_set_state(app->live.pipeline, GST_STATE_NULL);
  g_source_remove(busWatch);
  DropPendingFrame(app);
  CloseLiveWindow(&app->window);
  g_main_loop_unref(app->loop);
  return app->exitCode;
}

// --help and --list-devices: a stdout that takes nothing (closed, full, a
// pipe nobody reads) is a failure, not a silent success.
static int WriteOut(const std::string& text, const char* what) {
  if (fputs(text.c_str(), stdout) >= 0 && fflush(stdout) == 0) return 0;
  return Fail(std::string("cannot write ") + what + " to stdout (" + strerror(errno) + ")");
}

int main(int argc, char** argv) {
  StartEndWatch();
  LiveApp app;
  std::string error;
  if (!ParseLiveOptions(argc, argv, &app.options, &error)) return Fail(error);
  if (app.options.help) return WriteOut(kLiveUsageText, "the usage");
  if (app.options.version) return WriteOut("vortafen-live " VORTAFEN_VERSION "\n", "the version");
  gst_init(nullptr, nullptr);
  if (app.options.listDevices) {
    AudioDevices devices;
    if (!ListAudioDevices(&devices, &error)) return Fail(error);
    return WriteOut(DeviceListing(devices), "the list");
  }
  int exitCode = Run(&app);
  if (!BeginEnd(exitCode)) WaitForTheEnd();
  FreeLivePipeline(&app.live);
  if (EndSignal() != 0) {
    SayEndLine(EndLine(EndReasonSoFar()));
    return 128 + EndSignal();
  }
  if (exitCode == 0 && LastWordsFailed()) {
    SayEndLine(LastWordsLine());
    return 1;
  }
  return exitCode;
}
