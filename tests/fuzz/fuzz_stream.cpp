// libFuzzer target: stamped pieces and gaps, as a streaming host meets them,
// through the rules of host/stream.h and the frame clock. The host here does
// what the GStreamer element does with each placement (pieces, holes of
// silence, gaps, the end of a run, a new sample rate, a new frame rate in
// the middle of a run) and keeps its own account of the run:
//   - every run that ends has handed out exactly FramesForSamples(its
//     samples) frames, numbered from 0 without a skip, and that count is
//     the ceiling the frame clock promises: frame F-1 is centred on a sample
//     the run has, frame F is not;
//   - no sample of a frame's window has left the ring when the frame is
//     taken, and the window holds exactly the run's samples there (the
//     piece's own, silence in a hole, silence outside the run);
//   - a run's frame times never go back;
//   - a hole is never longer than kLongestHoleNs of samples, and once it is
//     filled the piece or the gap's end is where the run's count has got to,
//     within a sample; a stamp that is exactly on time never restarts a run.
// Audio sample n of a run (not in a hole) is Loud(n), never 0, so that a
// sample from the wrong place or a hole read as sound shows.
//
// Rates are 3 kHz to 768 kHz, what a browser's audio context takes and more
// than the element's caps; pieces hold up to 1024 samples, and an input
// stops after kSampleBudget samples or kFrameBudget frames (a hole it cannot
// afford is still placed and checked, not filled), so that millions of runs
// take minutes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/frame_clock.h"
#include "host/stream.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

constexpr int64_t kSampleBudget = int64_t{1} << 13;
constexpr int64_t kFrameBudget = 24;

float Loud(int64_t n) { return static_cast<float>(n % 251 + 1) / 256.0f; }

struct Host {
  StreamRun run;
  int rate, fpsNumerator, fpsDenominator;
  // The account of the run, kept apart from the clock's.
  int64_t samples;                                 // fed, silence included
  int64_t frames;                                  // handed out
  uint64_t lastFrameNs;
  std::vector<std::pair<int64_t, int64_t>> holes;  // [from, to), in order
  int64_t budget;                                  // samples this input may still feed
  int64_t allFrames;                               // frames this input has had, in every run
  float window[kFftSize];
  std::vector<float> piece;
};

bool InHole(const Host& host, int64_t n) {
  for (const auto& hole : host.holes)
    if (n >= hole.first && n < hole.second) return true;
  return false;
}

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

// One sample period, rounded up, and a nanosecond for the rounding of times.
uint64_t SampleNs(const Host& host) { return kNanoseconds / static_cast<uint64_t>(host.rate) + 2; }

void TakeFrame(Host* host) {
  FrameClock& clock = host->run.clock;
  const int64_t n = clock.nextFrame;
  FUZZ_CHECK(n == host->frames, "frame %lld handed out after %lld", (long long)n, (long long)host->frames);
  const int64_t centre = FrameCentre(&clock, n);
  FUZZ_CHECK(clock.window.count <= WindowEnd(centre), "frame %lld (centre %lld) taken after sample %lld",
             (long long)n, (long long)centre, (long long)clock.window.count);
  const uint64_t time = RunFrameTime(&host->run, n);
  FUZZ_CHECK(time >= host->lastFrameNs && time >= host->run.startNs, "frame %lld goes back in time",
             (long long)n);
  host->lastFrameNs = time;
  TakeFrameWindow(&clock, host->window);
  // The window's edges and centre, where a ring read at the wrong place or
  // an off-by-one shows first, and samples between.
  static const int kChecked[] = {0,   1,   97,  211, 307, 401, 510, 511, 512,
                                 513, 619, 727, 829, 937, 1022, 1023};
  for (const int i : kChecked) {
    const int64_t index = centre - kFftSize / 2 + i;
    const bool sound = index >= 0 && index < host->samples && !InHole(*host, index);
    const float expected = sound ? Loud(index) : 0.0f;
    FUZZ_CHECK(host->window[i] == expected, "frame %lld, sample %lld reads %g, not %g", (long long)n,
               (long long)index, host->window[i], expected);
  }
  host->frames++;
  host->allFrames++;
}

void Begin(Host* host, uint64_t startNs) {
  BeginStreamRun(&host->run, startNs, host->rate, host->fpsNumerator, host->fpsDenominator);
  host->samples = host->frames = 0;
  host->lastFrameNs = 0;
  host->holes.clear();
}

void Finish(Host* host) {
  if (!host->run.running) return;
  FrameClock& clock = host->run.clock;
  while (clock.nextFrame < FramesAtEnd(&clock)) TakeFrame(host);
  const int64_t count = host->samples;
  FUZZ_CHECK(clock.window.count == count, "the clock counts %lld samples, the host fed %lld",
             (long long)clock.window.count, (long long)count);
  const int64_t expected = FramesForSamples(count, host->rate, host->fpsNumerator, host->fpsDenominator);
  FUZZ_CHECK(host->frames == expected, "%lld samples: %lld frames, where the clock counts %lld",
             (long long)count, (long long)host->frames, (long long)expected);
  FUZZ_CHECK(count == 0 ? expected == 0 : FrameCentre(&clock, expected - 1) < count,
             "the last of %lld frames is centred past the run's %lld samples", (long long)expected,
             (long long)count);
  FUZZ_CHECK(FrameCentre(&clock, expected) >= count, "a frame past the %lld counted has a sample of its own",
             (long long)expected);
  host->run.running = false;
}

void Feed(Host* host, size_t count) {
  host->piece.resize(count);
  for (size_t k = 0; k < count; k++) host->piece[k] = Loud(host->samples + static_cast<int64_t>(k));
  FrameClock& clock = host->run.clock;
  size_t used = 0;
  for (;;) {
    while (NextFrameReady(&clock)) TakeFrame(host);
    if (used == count) break;
    const size_t took = FeedFrameClock(&clock, host->piece.data() + used, count - used);
    used += took;
    host->samples += static_cast<int64_t>(took);
  }
  host->budget -= static_cast<int64_t>(count);
}

void FeedHole(Host* host, int64_t silence) {
  FrameClock& clock = host->run.clock;
  if (silence > 0) host->holes.emplace_back(host->samples, host->samples + silence);
  for (;;) {
    while (NextFrameReady(&clock)) TakeFrame(host);
    if (silence == 0) break;
    const int64_t took = FeedSilence(&clock, silence);
    silence -= took;
    host->samples += took;
  }
}

void CheckHole(const Host& host, int64_t silence) {
  const int64_t longest = SamplesIn(kLongestHoleNs, host.rate);
  FUZZ_CHECK(silence > 0 && silence <= longest, "a hole of %lld samples at %d Hz", (long long)silence, host.rate);
}

// A stamp: mostly near where the count has got to, sometimes anywhere.
uint64_t Stamp(FuzzInput* in, const Host& host, uint8_t mode) {
  const uint64_t expected = host.run.running ? RunSampleTime(&host.run, host.run.clock.window.count) : 0;
  switch (mode & 3) {
    case 0: return expected + static_cast<int16_t>(in->Half());                       // within a few samples
    case 1: return expected + static_cast<int32_t>(in->Word()) * uint64_t{1000};      // within 36 minutes
    case 2: return expected - (mode & 4 ? 1 : 0) * uint64_t(in->Word()) + (in->Word() % (6 * kNanoseconds));
    default: return in->Wide();
  }
}

// Returns false when the budget is spent.
bool Piece(FuzzInput* in, Host* host) {
  const uint8_t flags = in->Byte();
  const bool hasTime = flags & 3;
  const bool discontinuity = flags & 4;
  const uint64_t time = hasTime ? Stamp(in, *host, flags >> 3) : 0;
  const size_t count = in->Half() % 1025;
  if (static_cast<int64_t>(count) > host->budget) return false;
  int64_t silence = -1;
  const PiecePlace place = PlacePiece(&host->run, hasTime, time, discontinuity, &silence);
  FUZZ_CHECK(place == kPieceAfterHole || silence == 0, "%lld samples of silence for a piece that needs none",
             (long long)silence);
  if (!host->run.running) {
    FUZZ_CHECK(place == kPieceStartsRun, "a piece with no run begun does not start one");
    Begin(host, hasTime ? time : 0);
  } else {
    const uint64_t expected = RunSampleTime(&host->run, host->run.clock.window.count);
    switch (place) {
      case kPieceStartsRun:
        FUZZ_CHECK(false, "a piece starts a run while one is running");
        break;
      case kPieceFollows:
        FUZZ_CHECK(!hasTime || Distance(time, expected) <= kStreamJitterNs || Distance(time, expected) < SampleNs(*host),
                   "a piece %llu ns off follows", (unsigned long long)Distance(time, expected));
        break;
      case kPieceAfterHole:
        FUZZ_CHECK(hasTime && time > expected && time - expected <= kLongestHoleNs,
                   "a hole before a piece %llu ns ahead", (unsigned long long)(time - expected));
        CheckHole(*host, silence);
        if (silence > host->budget) return false;
        host->budget -= silence;
        FeedHole(host, silence);
        if (RunSampleTime(&host->run, host->run.clock.window.count) < UINT64_MAX)
          FUZZ_CHECK(Distance(RunSampleTime(&host->run, host->run.clock.window.count), time) < SampleNs(*host),
                     "after a hole of %lld samples the piece is %llu ns off", (long long)silence,
                     (unsigned long long)Distance(RunSampleTime(&host->run, host->run.clock.window.count), time));
        break;
      case kPieceRestartsRun:
        FUZZ_CHECK(hasTime && time != expected, "a piece on time restarts the run");
        Finish(host);
        Begin(host, time);
        break;
    }
  }
  Feed(host, count);
  return true;
}

bool Gap(FuzzInput* in, Host* host) {
  const uint8_t flags = in->Byte();
  const uint64_t time = Stamp(in, *host, flags);
  uint64_t duration;
  switch (flags >> 2 & 3) {
    case 0: duration = in->Half() * uint64_t{10000}; break;  // up to 0.65 s
    case 1: duration = in->Word() % (6 * kNanoseconds); break;
    case 2: duration = in->Word(); break;
    default: duration = in->Wide(); break;
  }
  int64_t silence = -1;
  const bool wasRunning = host->run.running;
  const uint64_t expected = wasRunning ? RunSampleTime(&host->run, host->run.clock.window.count) : 0;
  const GapPlace place = PlaceGap(&host->run, time, duration, host->rate, &silence);
  FUZZ_CHECK(silence >= 0, "a gap gives %lld samples of silence", (long long)silence);
  const uint64_t end = time > UINT64_MAX - duration ? UINT64_MAX : time + duration;
  switch (place) {
    case kGapIgnored:
      FUZZ_CHECK(silence == 0, "an ignored gap gives silence");
      FUZZ_CHECK(wasRunning ? end <= expected || end - expected < SampleNs(*host) : duration > kLongestHoleNs,
                 "a gap that reaches past the run is ignored");
      break;
    case kGapStartsRun:
      FUZZ_CHECK(!wasRunning, "a gap starts a run while one is running");
      FUZZ_CHECK(silence == SamplesIn(duration, host->rate), "a gap of %llu ns starts a run with %lld samples",
                 (unsigned long long)duration, (long long)silence);
      if (silence > host->budget) return false;
      host->budget -= silence;
      Begin(host, time);
      FeedHole(host, silence);
      break;
    case kGapSilence:
      FUZZ_CHECK(wasRunning, "a gap fills a hole with no run");
      CheckHole(*host, silence);
      if (silence > host->budget) return false;
      host->budget -= silence;
      FeedHole(host, silence);
      if (end < UINT64_MAX)
        FUZZ_CHECK(Distance(RunSampleTime(&host->run, host->run.clock.window.count), end) < SampleNs(*host),
                   "after a gap's silence the run is %llu ns from its end",
                   (unsigned long long)Distance(RunSampleTime(&host->run, host->run.clock.window.count), end));
      break;
    case kGapEndsRun:
      FUZZ_CHECK(wasRunning && end - expected > kLongestHoleNs, "a gap ends a run it does not outlast");
      Finish(host);
      break;
  }
  return true;
}

void ChooseRate(FuzzInput* in, Host* host) { host->rate = 3000 + static_cast<int>(in->Word() % 765001); }

void ChooseFrameRate(FuzzInput* in, Host* host) {
  // Any fraction from 1 to 120 frames per second, NTSC-style ones included.
  host->fpsDenominator = 1 + in->Half() % 1001;
  host->fpsNumerator = host->fpsDenominator + static_cast<int>(in->Word() % (119u * host->fpsDenominator + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in{data, size, 0};
  static Host* host = new Host();
  host->run.running = false;
  host->budget = kSampleBudget;
  ChooseRate(&in, host);
  ChooseFrameRate(&in, host);
  bool going = true;
  host->allFrames = 0;
  while (going && !in.Empty() && host->allFrames < kFrameBudget) {
    switch (in.Byte() % 8) {
      case 0: case 1: case 2: case 7: going = Piece(&in, host); break;
      case 3: going = Gap(&in, host); break;
      case 4: {  // new caps: a new rate ends the run
        const int old = host->rate;
        ChooseRate(&in, host);
        if (host->run.running && host->rate != old) {
          const int now = host->rate;
          host->rate = old;
          Finish(host);
          host->rate = now;
        }
        break;
      }
      case 5: {  // a new frame rate numbers the frames afresh from the next sample
        ChooseFrameRate(&in, host);
        if (host->run.running) Begin(host, RunSampleTime(&host->run, host->run.clock.window.count));
        break;
      }
      case 6: Finish(host); break;  // the end of the stream
    }
  }
  Finish(host);
  return 0;
}
