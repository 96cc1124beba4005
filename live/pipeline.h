// The GStreamer pipelines of vortafen-live, both ending in the effect
// element and an appsink that hands 320 x 200 BGRx frames to the window at
// their time on the pipeline clock:
//   a file:     filesrc ! decodebin ! tee ! queue ! audioconvert ! audioresample ! pulsesink
//                                     tee ! queue ! audioconvert ! audioresample ! vortafen ! appsink
//   listening:  pulsesrc device=... ! queue ! audioconvert ! vortafen ! appsink
// A file's pipeline runs on the system clock, its sound written as the card
// takes it (docs/live.md, Clock); so does a listening one, whose source may
// be replaced while it runs (ListenTo) and which has no sound of its own.
#pragma once
#include <gst/gst.h>

#include <string>
#include <vector>

struct LivePipeline {
  GstElement* pipeline = nullptr;
  GstElement* effect = nullptr;   // the vortafen element
  GstElement* frames = nullptr;   // the appsink
  bool isFile = false;
  // A file: set (g_atomic_int) once a buffer of sound has come out of the
  // decoder. A file whose audio stream holds no samples reaches PAUSED on
  // its end alone, and would play as an empty window.
  gint soundSeen = 0;
  // What the frames' sink waits for on top of each frame's time (g_atomic_int):
  // the delay asked for (SetPictureDelay), and a file's sound's lag behind
  // the clock in microseconds (live/sound_lag.h).
  gint pictureDelayMs = 0;
  gint soundLagUs = 0;
};

struct EffectSettings {
  std::string pluginPath;  // empty: the element's default
  std::string inputName;
  double gain = 1.0;
  int fps = 25;
  int delayMs = 0;  // each frame shown that much after its time (SetPictureDelay)
};

// False with a one-line reason when an element is missing (GStreamer
// plug-ins not installed, the effect element not found) or a property is
// refused.
bool BuildFilePipeline(const std::string& path, const EffectSettings& settings, LivePipeline* live,
                       std::string* error);
bool BuildListeningPipeline(const std::string& deviceName, const EffectSettings& settings,
                            LivePipeline* live, std::string* error);

// Which of a file's audio streams is played, given each one's stream flags
// in the file's order: the default one, as the preview takes it. -1 for none.
int ChooseAudioStream(const std::vector<GstStreamFlags>& flags);

// Listening: from now on to `deviceName` instead, without a restart. False
// when the new source could not be made or linked.
bool ListenTo(LivePipeline* live, const std::string& deviceName);

// Listening: the source the server has our stream on now (it may have moved
// it), or "" when not known.
std::string ListenedDevice(LivePipeline* live);

// Each frame is shown `delayMs` (0..kMaxDelayMs) after its sound, from the
// next frame on; any time, playing or not. A file's sound that has fallen
// behind the clock adds its lag to that, by itself.
void SetPictureDelay(LivePipeline* live, int delayMs);

// Sets the pipeline to NULL and releases it; safe on a pipeline never built.
void FreeLivePipeline(LivePipeline* live);

// The one line that an error message from the bus becomes, naming the file
// or device when the error is about it.
std::string BusErrorLine(GstMessage* message, const LivePipeline& live, const std::string& what);
