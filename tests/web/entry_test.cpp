// The page's WebAssembly entry, built natively: the sizes a track may have,
// the mix of a file handed over in pieces, and the microphone's stream,
// whose frames must be the frames of the same audio held whole.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/settings.h"
#include "web/entry.h"

namespace {

const double kPi = 3.14159265358979323846;

// Two channels that differ, so a mix that took one of them shows.
std::vector<std::vector<float>> TestChannels(size_t frames, int rate) {
  std::vector<std::vector<float>> channels(2, std::vector<float>(frames));
  for (size_t n = 0; n < frames; n++) {
    const double t = static_cast<double>(n) / rate;
    const double burst = 0.25 + 0.75 * exp(-fmod(t, 0.25) * 12);
    channels[0][n] = static_cast<float>(0.7 * burst * sin(2 * kPi * 220 * t));
    channels[1][n] = static_cast<float>(0.5 * burst * sin(2 * kPi * 1660 * t));
  }
  return channels;
}

// Copies frames [start, start + count) of every channel into the mix room,
// planar, as the page's script does.
void FillRoom(const std::vector<std::vector<float>>& channels, size_t start, int count) {
  float* room = WebMixRoom();
  for (size_t c = 0; c < channels.size(); c++)
    memcpy(room + c * count, channels[c].data() + start, sizeof(float) * count);
}

void LoadTrack(const std::vector<std::vector<float>>& channels, int rate, int piece) {
  const size_t frames = channels[0].size();
  ASSERT_EQ(WebBeginTrack(static_cast<double>(frames), rate), static_cast<int>(frames));
  for (size_t start = 0; start < frames; start += piece) {
    const int count = static_cast<int>(std::min<size_t>(piece, frames - start));
    FillRoom(channels, start, count);
    ASSERT_EQ(WebMixIntoTrack(static_cast<int>(start), count, static_cast<int>(channels.size())), 1);
  }
}

class WebEntry : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(WebStart(), 0); }
};

TEST_F(WebEntry, RefusesTrackLengthsThatAreNotAWholeCountWithinTheLimit) {
  const double limit = WebMaxTrackSamples();
  const struct {
    double frames;
    int expected;
  } cases[] = {
      {4294967296.0 + 16, 0},  // would be 16 in a 32-bit integer
      {limit + 1, 0},
      {0, 0},
      {-1, 0},
      {1.5, 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {1, 1},
      {48000, 48000},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.frames);
    WebUseSoundtrack();
    EXPECT_EQ(WebBeginTrack(row.frames, 48000), row.expected);
    // A refused length leaves no track rather than the one before it.
    EXPECT_EQ(WebTrackLength(), row.expected);
  }
  EXPECT_EQ(limit, 268435456.0);
}

TEST_F(WebEntry, OffersTheSharedFrameRatesAndCountsFramesAsEveryHost) {
  EXPECT_EQ(WebFpsSetting(0), kMinFps);
  EXPECT_EQ(WebFpsSetting(1), kMaxFps);
  EXPECT_EQ(WebFpsSetting(2), kDefaultFps);
  EXPECT_EQ(WebFpsSetting(3), 0);
  EXPECT_EQ(WebFpsSetting(-1), 0);

  // ceil(length x fps / rate): a track that ends one sample into a frame has
  // that frame; the rates past either end of the range count nothing.
  const struct {
    double length;
    int rate, fps;
    double frames;
  } cases[] = {
      {48000, 48000, 25, 25},         {48001, 48000, 25, 26},         {1920, 48000, 25, 1},
      {1921, 48000, 25, 2},           {44100, 44100, 120, 120},       {1, 8000, kMinFps, 1},
      {48000, 48000, kMinFps - 1, 0}, {48000, 48000, kMaxFps + 1, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.length << " samples at " << row.rate << ", " << row.fps << " fps");
    ASSERT_EQ(WebBeginTrack(row.length, row.rate), static_cast<int>(row.length));
    EXPECT_EQ(WebTrackFrames(row.fps), row.frames);
  }
  // The whole soundtrack, as the preview renders it by default.
  const int length = WebUseSoundtrack();
  EXPECT_EQ(WebTrackFrames(kDefaultFps),
            std::ceil(static_cast<double>(length) * kDefaultFps / WebTrackRate()));
  WebBeginTrack(0, 48000);  // refused: no track
  EXPECT_EQ(WebTrackFrames(kDefaultFps), 0);
}

TEST_F(WebEntry, MixesAFileHandedOverInPiecesToTheMeanOfItsChannels) {
  const auto channels = TestChannels(10007, 44100);
  LoadTrack(channels, 44100, 4096);
  ASSERT_EQ(WebTrackLength(), 10007);
  EXPECT_EQ(WebTrackRate(), 44100);
  const float* track = WebTrackSamples();
  for (size_t n = 0; n < channels[0].size(); n++) {
    const float mean = static_cast<float>((static_cast<double>(channels[0][n]) + channels[1][n]) / 2);
    ASSERT_EQ(track[n], mean) << "sample " << n;
  }
  // A piece past the end of the track, or larger than the room, is refused.
  EXPECT_EQ(WebMixIntoTrack(10000, 8, 2), 0);
  EXPECT_EQ(WebMixIntoTrack(0, WebMixRoomSamples() / 2 + 1, 2), 0);
}

// The image hashes of frames 0..count-1 of the audio as a track, made in a
// child process so that they start from the image the stream starts from
// (the plug-in's image carries over from one frame to the next).
std::vector<std::string> TrackHashesInChild(const std::vector<std::vector<float>>& channels, int rate, int fps,
                                            int count) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    int status = WebStart();
    LoadTrack(channels, rate, 8192);
    if (testing::Test::HasFailure()) status = 1;
    for (int n = 0; n < count && status == 0; n++) {
      WebRenderTrackFrame(n, fps);
      if (write(pipeEnds[1], WebImageHash(), 16) != 16) status = 1;
    }
    _exit(status);
  }
  close(pipeEnds[1]);
  std::vector<std::string> hashes;
  char hash[16];
  while (read(pipeEnds[0], hash, sizeof hash) == static_cast<ssize_t>(sizeof hash)) hashes.emplace_back(hash, 16);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return hashes;
}

TEST(WebStream, RendersTheFramesOfTheSameAudioHeldWholeWhateverThePieces) {
  const int rate = 48000, fps = 60;
  const int frames = 90;  // a second and a half
  const size_t samples = static_cast<size_t>(frames) * rate / fps + 1024;
  const auto channels = TestChannels(samples, rate);
  const std::vector<std::string> expected = TrackHashesInChild(channels, rate, fps, frames);
  ASSERT_EQ(expected.size(), static_cast<size_t>(frames));

  // Pieces shorter than a frame's step (800 samples) complete at most one
  // frame each, so every frame's image can be compared; the last pieces are
  // longer than several steps and must render all the frames they complete.
  ASSERT_EQ(WebStart(), 0);
  WebStreamStart(rate);
  const int pieces[] = {128, 37, 799, 512, 1, 640};
  std::vector<std::string> actual;
  size_t start = 0;
  for (int i = 0; start < samples / 2; i++) {
    const int count = pieces[i % 6];
    FillRoom(channels, start, count);
    const int rendered = WebStreamAppend(count, 2, fps);
    ASSERT_LE(rendered, 1);
    if (rendered) actual.emplace_back(WebImageHash());
    start += count;
  }
  while (static_cast<int>(actual.size()) < frames) {
    const int count = 4000;
    FillRoom(channels, start, count);
    start += count;
    const int rendered = WebStreamAppend(count, 2, fps);
    ASSERT_GE(rendered, 4);  // 4000 samples hold five steps of 800
    for (int r = 0; r < rendered - 1; r++) actual.emplace_back("(not seen)");
    actual.emplace_back(WebImageHash());
  }
  ASSERT_GE(actual.size(), static_cast<size_t>(frames));
  EXPECT_EQ(WebStreamSamples(), static_cast<double>(start));
  for (int n = 0; n < frames; n++) {
    if (actual[n] == "(not seen)") continue;
    EXPECT_EQ(actual[n], expected[n]) << "frame " << n;
  }
  // Exactly the frames whose windows have arrived: frame n needs samples up
  // to n * rate / fps + 512.
  EXPECT_EQ(static_cast<int64_t>(actual.size()), (static_cast<int64_t>(start) - 512) * fps / rate + 1);
}

}  // namespace
