// The WebAssembly entry: the plug-in behind its boundary, the host's analysis
// and the built-in soundtrack, for the page's script.
#include "web/entry.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "host/analysis.h"
#include "host/frame_clock.h"
#include "host/mixdown.h"
#include "host/session.h"
#include "host/settings.h"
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

// The longest track the page takes: 2^28 samples, 1 GiB of floats (93 minutes
// at 48 kHz). Every byte count of a track then fits WebAssembly's 32-bit
// size_t, and the memory stays under the 2 GiB the module may grow to.
constexpr int64_t kMaxTrackSamples = int64_t{1} << 28;

// A decoded file reaches the entry a piece at a time through this room, so
// that its channels are never held a second time in full: the browser's
// buffer stays their only whole copy, and the track is the one allocation
// that grows with the file. The microphone's pieces come the same way.
constexpr int kMixRoomSamples = 1 << 17;  // 512 KiB of floats

struct WebState {
  bool started;
  HostStatus status;
  PluginSession session;
  SignalAnalyzer analyzer;
  FrameSignals signals;  // the selector in force and the latest frame's signals

  // The built-in soundtrack is made once and kept: going back to it costs no
  // memory. A file's mono mix is the only other track, freed before the next
  // one is allocated so that two never coexist.
  std::vector<float> soundtrack;
  float* fileTrack;
  const float* track;  // the track in force, one of the two, trackLength samples at trackRate
  int trackLength, trackRate;

  float mixRoom[kMixRoomSamples];

  // The microphone: its mono mix passes through the sample window, and every
  // frame is rendered as soon as its window is complete.
  SampleWindow stream;
  int streamRate;
  int64_t streamFrame;  // the next frame to render

  float window[kFftSize];
  uint32_t canvas[kImagePixels];  // R, G, B, 255 in memory order
  char hash[17];

  std::vector<float> benchTrack;
  std::vector<FrameSignals> benchSignals;
};

WebState state;

void ReleaseTrack() {
  free(state.fileTrack);
  state.fileTrack = nullptr;
  state.track = nullptr;
  state.trackLength = 0;
}

// Frame `frame` of a clock of `fps` is centred where every host centres it.
int64_t FrameCentre(int64_t frame, int sampleRate, int fps) { return CentreOfFrame(frame, sampleRate, fps, 1); }

// `frames` samples of each of `channels` planar channels in the mix room,
// mixed down to `mono` as every host mixes (host/mixdown: the mean of the
// channels, non-finite samples as silence). `mono` may be the room itself:
// MixPlanar reads each frame whole before it writes there.
void MixRoom(int frames, int channels, float* mono) {
  MixPlanar(state.mixRoom, static_cast<size_t>(frames), channels, mono);
}

bool FitsMixRoom(int frames, int channels) {
  return frames > 0 && channels > 0 && frames <= kMixRoomSamples / channels;
}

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

WEB_EXPORT int WebMaxTrackSamples(void) { return static_cast<int>(kMaxTrackSamples); }
WEB_EXPORT float* WebMixRoom(void) { return state.mixRoom; }
WEB_EXPORT int WebMixRoomSamples(void) { return kMixRoomSamples; }

WEB_EXPORT int WebBeginTrack(double frames, int sampleRate) {
  ReleaseTrack();
  // A JavaScript number, so a length past 2^31 arrives whole instead of
  // wrapped; anything but a whole count from 1 to the limit is refused.
  if (!(frames >= 1 && frames <= static_cast<double>(kMaxTrackSamples)) || frames != std::floor(frames) ||
      sampleRate <= 0)
    return 0;
  const uint64_t bytes = sizeof(float) * static_cast<uint64_t>(frames);
  state.fileTrack = static_cast<float*>(malloc(static_cast<size_t>(bytes)));
  if (!state.fileTrack) return 0;
  state.track = state.fileTrack;
  state.trackLength = static_cast<int>(frames);
  state.trackRate = sampleRate;
  return state.trackLength;
}

WEB_EXPORT int WebMixIntoTrack(int offset, int frames, int channels) {
  if (!state.fileTrack || !FitsMixRoom(frames, channels) || offset < 0 || frames > state.trackLength - offset)
    return 0;
  MixRoom(frames, channels, state.fileTrack + offset);
  return 1;
}

WEB_EXPORT int WebUseSoundtrack(void) {
  ReleaseTrack();
  if (state.soundtrack.empty()) state.soundtrack = SynthesizeSoundtrack(kSoundtrackSeconds, kSoundtrackSampleRate);
  state.track = state.soundtrack.data();
  state.trackLength = static_cast<int>(state.soundtrack.size());
  state.trackRate = kSoundtrackSampleRate;
  return state.trackLength;
}

WEB_EXPORT int WebTrackRate(void) { return state.trackRate; }
WEB_EXPORT int WebTrackLength(void) { return state.trackLength; }
WEB_EXPORT const float* WebTrackSamples(void) { return state.track; }

WEB_EXPORT int WebFpsSetting(int which) {
  const int settings[] = {kMinFps, kMaxFps, kDefaultFps};
  return which >= 0 && which < static_cast<int>(sizeof settings / sizeof settings[0]) ? settings[which] : 0;
}

WEB_EXPORT double WebTrackFrames(int fps) {
  if (!state.track || state.trackRate <= 0 || fps < kMinFps || fps > kMaxFps) return 0;
  return static_cast<double>(FramesForSamples(state.trackLength, state.trackRate, fps, 1));
}

WEB_EXPORT void WebRenderTrackFrame(int frame, int fps) {
  if (!Ready() || fps <= 0 || frame < 0) return;
  const int64_t centre = FrameCentre(frame, state.trackRate, fps);
  // The page offers no gain: it analyses at every host's default.
  AnalyzeFrame(&state.analyzer, state.track, static_cast<size_t>(state.trackLength), centre, kDefaultGain,
               &state.signals);
  RenderSignals(&state.session, state.signals);
}

WEB_EXPORT void WebStreamStart(int sampleRate) {
  ReleaseTrack();
  ResetSampleWindow(&state.stream);
  state.streamRate = sampleRate;
  state.streamFrame = 0;
}

WEB_EXPORT int WebStreamAppend(int frames, int channels, int fps) {
  if (!Ready() || !FitsMixRoom(frames, channels) || fps <= 0 || state.streamRate <= 0) return 0;
  MixRoom(frames, channels, state.mixRoom);
  const size_t count = static_cast<size_t>(frames);
  size_t taken = 0;
  int rendered = 0;
  for (;;) {
    const int64_t centre = FrameCentre(state.streamFrame, state.streamRate, fps);
    if (state.stream.count >= WindowEnd(centre)) {
      CopyWindow(&state.stream, centre, state.window);
      AnalyzeWindow(&state.analyzer, state.window, kDefaultGain, &state.signals);
      RenderSignals(&state.session, state.signals);
      state.streamFrame++;
      rendered++;
    } else if (taken < count) {
      taken += AppendSamples(&state.stream, state.mixRoom + taken, count - taken, WindowEnd(centre));
    } else {
      return rendered;
    }
  }
}

WEB_EXPORT double WebStreamSamples(void) { return static_cast<double>(state.stream.count); }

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
