// The WebAssembly entry: the plug-in behind its boundary, the host's analysis
// and the built-in soundtrack, for the page's script.
#include "web/entry.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/analysis.h"
#include "host/frame_clock.h"
#include "host/mixdown.h"
#include "host/session.h"
#include "host/soundtrack.h"
#include "plugin/boundary.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define WEB_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define WEB_EXPORT
#endif

namespace {

constexpr int kBenchFps = 25;

struct WebState {
  bool started;
  HostStatus status;
  PluginSession session;
  SignalAnalyzer analyzer;
  FrameSignals signals;  // the selector in force and the latest frame's signals

  float* channels;  // planar, channelCount x channelFrames, until mixed
  int channelFrames, channelCount;
  float* track;  // mono, trackLength samples at trackRate
  int trackLength, trackRate;

  float window[kFftSize];
  uint32_t canvas[kImagePixels];  // R, G, B, 255 in memory order
  char hash[17];

  std::vector<float> benchTrack;
  std::vector<FrameSignals> benchSignals;
};

WebState state;

void ReleaseTrack() {
  free(state.track);
  state.track = nullptr;
  state.trackLength = 0;
}

void ReleaseChannels() {
  free(state.channels);
  state.channels = nullptr;
  state.channelFrames = state.channelCount = 0;
}

// Frame `frame` of a clock of `fps` is centred where every host centres it.
int64_t FrameCentre(int frame, int sampleRate, int fps) { return CentreOfFrame(frame, sampleRate, fps, 1); }

// Little-endian words 0xAABBGGRR are the bytes R, G, B, A.
void ConvertToCanvas(const uint32_t* __restrict image, uint32_t* __restrict canvas) {
  for (int i = 0; i < kImagePixels; i++) {
    const uint32_t p = image[i];
    canvas[i] = 0xFF000000u | (p & 0xFFu) << 16 | (p & 0xFF00u) | (p >> 16 & 0xFFu);
  }
}

bool Ready() { return state.started && state.status == kHostOk; }

}  // namespace

extern "C" {

WEB_EXPORT int WebStart(void) {
  if (state.started) return state.status;
  state.started = true;
  CreateAnalyzer(&state.analyzer);
  state.signals.selector = kSelectSample;
  state.status = BeginSession(Initialize, &state.session);
  if (state.status == kHostOk) state.status = StartEffect(&state.session);
  return state.status;
}

WEB_EXPORT const char* WebInfoText(int which) {
  if (!state.session.info) return nullptr;
  const PluginInfo* info = state.session.info;
  const char* const texts[] = {info->nameText,   info->descriptionText, info->statusText,
                               info->authorText, info->groupText,       info->makerText,
                               info->emailText,  info->webPageText};
  if (which < 0 || which >= static_cast<int>(sizeof texts / sizeof texts[0])) return nullptr;
  return texts[which];
}

WEB_EXPORT int WebInputCount(void) { return state.session.info ? state.session.nameCount : 0; }

WEB_EXPORT const char* WebInputName(int index) {
  if (index < 0 || index >= WebInputCount()) return nullptr;
  return state.session.names[index];
}

WEB_EXPORT int WebChooseSelector(int selector) {
  if (selector >= 1 && selector <= WebInputCount())
    state.signals.selector = static_cast<uint8_t>(selector);
  return state.signals.selector;
}

WEB_EXPORT int WebChooseInput(const char* wanted) {
  if (!wanted || !state.session.info) return 0;
  const int selector = FindInputSelector(state.session.names, state.session.nameCount, wanted);
  if (selector) WebChooseSelector(selector);
  return selector;
}

WEB_EXPORT float* WebTrackChannels(int frames, int channels) {
  ReleaseChannels();
  if (frames <= 0 || channels <= 0) return nullptr;
  state.channels = static_cast<float*>(malloc(sizeof(float) * static_cast<size_t>(frames) * channels));
  if (!state.channels) return nullptr;
  state.channelFrames = frames;
  state.channelCount = channels;
  return state.channels;
}

WEB_EXPORT int WebMixTrack(int sampleRate) {
  if (!state.channels || sampleRate <= 0) return 0;
  ReleaseTrack();
  // The mix goes into the first channel's place (MixPlanar reads each frame
  // whole before it writes there).
  const size_t frames = static_cast<size_t>(state.channelFrames);
  float* mono = state.channels;
  MixPlanar(state.channels, frames, state.channelCount, mono);
  float* shrunk = static_cast<float*>(realloc(mono, sizeof(float) * frames));
  state.track = shrunk ? shrunk : mono;
  state.trackLength = state.channelFrames;
  state.trackRate = sampleRate;
  state.channels = nullptr;
  state.channelFrames = state.channelCount = 0;
  return state.trackLength;
}

WEB_EXPORT int WebUseSoundtrack(void) {
  ReleaseTrack();
  const std::vector<float> soundtrack = SynthesizeSoundtrack(kSoundtrackSeconds, kSoundtrackSampleRate);
  state.track = static_cast<float*>(malloc(sizeof(float) * soundtrack.size()));
  if (!state.track) return 0;
  memcpy(state.track, soundtrack.data(), sizeof(float) * soundtrack.size());
  state.trackLength = static_cast<int>(soundtrack.size());
  state.trackRate = kSoundtrackSampleRate;
  return state.trackLength;
}

WEB_EXPORT int WebTrackRate(void) { return state.trackRate; }
WEB_EXPORT int WebTrackLength(void) { return state.trackLength; }
WEB_EXPORT const float* WebTrackSamples(void) { return state.track; }

WEB_EXPORT void WebRenderTrackFrame(int frame, int fps) {
  if (!Ready() || fps <= 0 || frame < 0) return;
  const int64_t centre = FrameCentre(frame, state.trackRate, fps);
  AnalyzeFrame(&state.analyzer, state.track, static_cast<size_t>(state.trackLength), centre, 1.0,
               &state.signals);
  RenderSignals(&state.session, state.signals);
}

WEB_EXPORT float* WebStreamWindow(void) { return state.window; }

WEB_EXPORT void WebRenderStreamFrame(void) {
  if (!Ready()) return;
  AnalyzeWindow(&state.analyzer, state.window, 1.0, &state.signals);
  RenderSignals(&state.session, state.signals);
}

WEB_EXPORT const uint32_t* WebImage(void) { return Ready() ? state.session.frame->image : nullptr; }

WEB_EXPORT const uint8_t* WebCanvasBytes(void) {
  if (!Ready()) return nullptr;
  ConvertToCanvas(state.session.frame->image, state.canvas);
  return reinterpret_cast<const uint8_t*>(state.canvas);
}

WEB_EXPORT const char* WebImageHash(void) {
  if (!Ready()) return nullptr;
  uint64_t hash = 14695981039346656037ull;
  for (const uint32_t word : state.session.frame->image) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (word >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  static const char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < 16; i++) state.hash[i] = kDigits[(hash >> (60 - 4 * i)) & 0xFu];
  state.hash[16] = '\0';
  return state.hash;
}

WEB_EXPORT int WebLoudestBin(void) {
  int loudest = 0;
  for (int k = 0; k < kSpectreEntriesRead; k++)
    if (state.signals.spectre[k] > loudest) loudest = state.signals.spectre[k];
  return loudest;
}

WEB_EXPORT int WebPrepareBench(void) {
  if (!Ready()) return 0;
  state.benchTrack = SynthesizeSoundtrack(kSoundtrackSeconds, kSoundtrackSampleRate);
  const int perInput = static_cast<int>(kSoundtrackSeconds * kBenchFps);
  state.benchSignals.assign(static_cast<size_t>(2 * perInput), FrameSignals{});
  for (int i = 0; i < 2 * perInput; i++) {
    FrameSignals& signals = state.benchSignals[static_cast<size_t>(i)];
    signals.selector = static_cast<uint8_t>(i < perInput ? kSelectSample : kSelectSpectre);
    AnalyzeFrame(&state.analyzer, state.benchTrack.data(), state.benchTrack.size(),
                 FrameCentre(i % perInput, kSoundtrackSampleRate, kBenchFps), 1.0, &signals);
  }
  return 2 * perInput;
}

WEB_EXPORT uint32_t WebBenchRenderFrames(void) {
  uint32_t checksum = 0;
  for (const FrameSignals& signals : state.benchSignals) {
    RenderSignals(&state.session, signals);
    checksum = checksum * 31u + state.session.frame->image[kImagePixels / 2 + kImageWidth / 2];
  }
  return checksum;
}

WEB_EXPORT uint32_t WebBenchWholeFrames(void) {
  const int perInput = static_cast<int>(state.benchSignals.size() / 2);
  uint32_t checksum = 0;
  FrameSignals signals = {};
  for (int i = 0; i < 2 * perInput; i++) {
    signals.selector = static_cast<uint8_t>(i < perInput ? kSelectSample : kSelectSpectre);
    AnalyzeFrame(&state.analyzer, state.benchTrack.data(), state.benchTrack.size(),
                 FrameCentre(i % perInput, kSoundtrackSampleRate, kBenchFps), 1.0, &signals);
    RenderSignals(&state.session, signals);
    ConvertToCanvas(state.session.frame->image, state.canvas);
    checksum = checksum * 31u + state.canvas[kImagePixels / 2 + kImageWidth / 2];
  }
  return checksum;
}

}  // extern "C"
