// Prints one line per video frame of a fixed stereo stream taken through
// the whole path a streaming host takes: the bytes mixed to mono, the frame
// clock, the analysis at several gains, and RenderFrame through the plug-in's
// boundary. Each line hashes the FFT's doubles, the frame's two signals and
// the image after it, so two builds (two CPUs, two compilers) that print the
// same lines computed the same spectrum to the last bit, not only the same
// bytes: a byte moves only where a last-bit difference meets a step
// threshold, which random audio almost never shows.
//
//   signal_hashes
//
// The audio is made with integer arithmetic only: a libm that rounds one
// sine differently on another CPU must not show up as a difference of ours.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/analysis.h"
#include "host/frame_clock.h"
#include "host/mixdown.h"
#include "host/session.h"
#include "plugin/boundary.h"

namespace {

uint64_t Fnv1a(uint64_t hash, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) hash = (hash ^ bytes[i]) * 1099511628211ull;
  return hash;
}

// Left: a triangle wave sweeping up and down through the bins the plug-in
// draws, its level pulsing; right: noise under an envelope. Both move the
// spectrum across many step thresholds.
std::vector<uint8_t> StereoBytes(SampleFormat format, int rate, int seconds) {
  const size_t frames = static_cast<size_t>(rate) * seconds;
  const size_t width = format == kSamplesS16LE ? 2 : 4;
  std::vector<uint8_t> bytes(frames * 2 * width);
  uint32_t phase = 0, noise = 12345;
  for (size_t n = 0; n < frames; n++) {
    const uint32_t sweep = static_cast<uint32_t>(n % (static_cast<size_t>(rate) * 4));
    phase += 200000 + sweep * 37;
    const int32_t triangle = static_cast<int32_t>(phase >> 15) - 65536;  // -65536..65535
    const int32_t folded = (triangle < 0 ? -triangle : triangle) - 32768;  // -32768..32768
    const int32_t pulse = 4 + static_cast<int32_t>((n / 2205) % 12);       // 4..15 of 16
    noise = noise * 1664525u + 1013904223u;
    const int32_t envelope = static_cast<int32_t>(n % 11025) < 2000 ? 12 : 3;
    const int32_t left = folded * pulse / 16;
    const int32_t right = (static_cast<int32_t>(noise >> 16) - 32768) * envelope / 16;
    const int32_t channels[2] = {left > 32767 ? 32767 : left, right};
    for (int c = 0; c < 2; c++) {
      uint8_t* at = bytes.data() + (2 * n + c) * width;
      if (format == kSamplesS16LE) {
        const uint16_t word = static_cast<uint16_t>(static_cast<int16_t>(channels[c]));
        at[0] = static_cast<uint8_t>(word & 0xFF);
        at[1] = static_cast<uint8_t>(word >> 8);
      } else {
        const float value = static_cast<float>(channels[c]) / 30000.0f;  // a little past full scale
        uint32_t word;
        memcpy(&word, &value, 4);
        for (int b = 0; b < 4; b++) at[b] = static_cast<uint8_t>(word >> (8 * b));
      }
    }
  }
  return bytes;
}

struct Stream {
  SampleFormat format;
  int rate, fpsNumerator, fpsDenominator, seconds;
};

void RunStream(const Stream& stream, SignalAnalyzer* analyzer, PluginSession* session) {
  const std::vector<uint8_t> bytes = StereoBytes(stream.format, stream.rate, stream.seconds);
  const size_t frameBytes = 2 * (stream.format == kSamplesS16LE ? 2 : 4);
  const size_t total = bytes.size() / frameBytes;
  FrameClock clock;
  StartFrameClock(&clock, stream.rate, stream.fpsNumerator, stream.fpsDenominator);
  const double gains[] = {1.0, 0.37, 5.3, 41.0};
  std::vector<float> mono(4410);
  float window[kFftSize];
  FrameSignals signals = {};
  auto frame = [&](int64_t n) {
    TakeFrameWindow(&clock, window);
    AnalyzeWindow(analyzer, window, gains[n % 4], &signals);
    signals.selector = static_cast<uint8_t>(n % 3 == 2 ? kSelectSpectre : kSelectSample);
    RenderSignals(session, signals);
    uint64_t signalHash = Fnv1a(1469598103934665603ull, analyzer->real, sizeof(double) * kSpectreBins);
    signalHash = Fnv1a(signalHash, analyzer->imaginary, sizeof(double) * kSpectreBins);
    signalHash = Fnv1a(signalHash, signals.sample, sizeof signals.sample);
    signalHash = Fnv1a(signalHash, signals.spectre, sizeof signals.spectre);
    const uint64_t imageHash = Fnv1a(1469598103934665603ull, session->frame->image, sizeof session->frame->image);
    printf("%s %d %d/%d %lld %016llx %016llx\n", stream.format == kSamplesS16LE ? "s16" : "f32", stream.rate,
           stream.fpsNumerator, stream.fpsDenominator, static_cast<long long>(n),
           static_cast<unsigned long long>(signalHash), static_cast<unsigned long long>(imageHash));
  };
  for (size_t done = 0; done < total;) {
    const size_t piece = total - done < mono.size() ? total - done : mono.size();
    MixInterleavedBytes(bytes.data() + done * frameBytes, stream.format, 2, piece, mono.data());
    size_t used = 0;
    for (;;) {
      while (NextFrameReady(&clock)) frame(clock.nextFrame);
      if (used == piece) break;
      used += FeedFrameClock(&clock, mono.data() + used, piece - used);
    }
    done += piece;
  }
  while (clock.nextFrame < FramesAtEnd(&clock)) frame(clock.nextFrame);
}

}  // namespace

int main() {
  SignalAnalyzer analyzer;
  CreateAnalyzer(&analyzer);
  PluginSession session = {};
  if (BeginSession(Initialize, &session) != kHostOk || StartEffect(&session) != kHostOk) {
    fprintf(stderr, "signal_hashes: the plug-in did not start\n");
    return 2;
  }
  for (const Stream& stream : {Stream{kSamplesS16LE, 44100, 25, 1, 12}, Stream{kSamplesF32LE, 48000, 30000, 1001, 8},
                               Stream{kSamplesS16LE, 22050, 60, 1, 6}})
    RunStream(stream, &analyzer, &session);
  EndSession(&session);
  return 0;
}
