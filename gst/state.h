// What the element's files share: its record and its debug category.
// element.cpp runs the stream, negotiation.cpp the source pad's caps and
// buffers, properties.cpp the properties.
#pragma once
#include <gst/gst.h>
#include <gst/video/video.h>

#include <string>
#include <vector>

#include "gst/element.h"
#include "host/analysis.h"
#include "host/effect_frames.h"
#include "host/link.h"
#include "host/mixdown.h"
#include "host/settings.h"
#include "host/stream.h"

GST_DEBUG_CATEGORY_EXTERN(vortafen_debug);
#define GST_CAT_DEFAULT vortafen_debug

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
  std::string inputName = kDefaultInputName;
  double gain = kDefaultGain;
  FitMode fit = kFitContain;
  ScaleFilter filter = kFilterAuto;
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
  GstVideoInfo video;    // of the video caps, for mapping a pool's buffers
  // How the image becomes a frame of the video caps, with the fit and
  // filter it was planned for; on the streaming thread.
  EffectFrames frames;
  bool framesOpen = false;
  FitMode framesFit = kFitContain;
  ScaleFilter framesFilter = kFilterAuto;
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
