// The MP4 encoder's writes: every way the file can refuse bytes (a full
// device, a file size limit reached in the middle or while the index is
// written, a descriptor that does not write, one that does not seek) ends the
// encoding with one message in the system's words, at the call where it
// happened, and never as a finished file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "preview/mp4_encoder.h"
#include "tests/preview/mp4_boxes.h"

namespace {

struct Outcome {
  std::string stage;  // "open", "frame", "sound", "finish", or "" when the file was finished
  std::string error;
};

// `frames` pictures of 320 x 200 (noise, which x264 cannot make small, or a
// flat grey) and, with `sound`, as much stereo sound at 44.1 kHz, into `fd`.
Outcome Encode(int fd, int frames, bool noise, bool sound) {
  Mp4Settings settings;
  settings.name = "x.mp4";
  settings.width = 320;
  settings.height = 200;
  settings.fps = 25;
  settings.soundRate = sound ? 44100 : 0;
  settings.soundChannels = sound ? 2 : 0;
  Outcome outcome;
  Mp4Encoder* encoder = nullptr;
  if (!OpenMp4Encoder(fd, settings, &encoder, &outcome.error)) {
    outcome.stage = "open";
    return outcome;
  }
  uint32_t state = 7;
  std::vector<float> samples(2 * 44100 / 25);
  for (int frame = 0; frame < frames && outcome.stage.empty(); frame++) {
    uint8_t* planes[3];
    int strides[3];
    if (!Mp4FramePlanes(encoder, planes, strides, &outcome.error)) {
      outcome.stage = "frame";
      break;
    }
    for (int plane = 0; plane < 3; plane++) {
      const int width = plane ? 160 : 320, height = plane ? 100 : 200;
      for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
          state = state * 1664525u + 1013904223u;
          planes[plane][y * strides[plane] + x] = noise ? static_cast<uint8_t>(state >> 24) : 128;
        }
    }
    if (!EncodeMp4Frame(encoder, &outcome.error)) outcome.stage = "frame";
    for (float& sample : samples) {
      state = state * 1664525u + 1013904223u;
      sample = static_cast<float>(static_cast<int32_t>(state)) / 4294967296.0f;
    }
    if (outcome.stage.empty() && sound &&
        !EncodeMp4Sound(encoder, samples.data(), static_cast<long>(samples.size() / 2), &outcome.error))
      outcome.stage = "sound";
  }
  if (outcome.stage.empty() && !FinishMp4(encoder, &outcome.error)) outcome.stage = "finish";
  CloseMp4Encoder(encoder);
  return outcome;
}

std::string TemporaryName() {
  char name[] = "/tmp/vortafen-mp4-encoder-XXXXXX";
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

// Runs `encode` under a file size limit of `bytes`; SIGXFSZ is ignored
// meanwhile, so the write fails with EFBIG as in the tool, where the signal
// the kernel raises for its own write ends nothing.
Outcome UnderSizeLimit(long bytes, const std::function<Outcome()>& encode) {
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit limit = saved;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  Outcome outcome = encode();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  return outcome;
}

TEST(Mp4Encoder, FinishesAFileThatHoldsEveryFrame) {
  const std::string path = TemporaryName();
  Outcome outcome = Encode(open(path.c_str(), O_RDWR | O_TRUNC), 10, false, true);
  EXPECT_EQ(outcome.stage, "") << outcome.error;
  EXPECT_EQ(TopLevelBoxes(path), "ftyp moov free mdat");
  unlink(path.c_str());
}

TEST(Mp4Encoder, AFullDeviceFailsWithItsReason) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  Outcome outcome = Encode(fd, 5, false, true);
  EXPECT_NE(outcome.stage, "");
  EXPECT_EQ(outcome.error, "cannot write x.mp4: No space left on device");
}

TEST(Mp4Encoder, ADescriptorThatDoesNotWriteFails) {
  const std::string path = TemporaryName();
  Outcome outcome = Encode(open(path.c_str(), O_RDONLY), 5, false, true);
  unlink(path.c_str());
  EXPECT_NE(outcome.stage, "");
  EXPECT_EQ(outcome.error, "cannot write x.mp4: Bad file descriptor");
}

// Noise frames fill the muxer's buffer long before the end: the limit is met
// while frames are still coming, and that frame's call fails.
TEST(Mp4Encoder, ASizeLimitInTheMiddleFailsThatFrame) {
  const std::string path = TemporaryName();
  Outcome outcome =
      UnderSizeLimit(4096, [&]() { return Encode(open(path.c_str(), O_RDWR | O_TRUNC), 40, true, false); });
  unlink(path.c_str());
  EXPECT_EQ(outcome.stage, "frame") << outcome.error;
  EXPECT_EQ(outcome.error, "cannot write x.mp4: File too large");
}

// The media data fits; the index, written after it and then moved to the
// front, does not. The trailer's failure is the encoder's failure.
TEST(Mp4Encoder, ASizeLimitReachedByTheIndexFailsTheFinish) {
  const std::string path = TemporaryName();
  Outcome whole = Encode(open(path.c_str(), O_RDWR | O_TRUNC), 10, false, true);
  ASSERT_EQ(whole.stage, "") << whole.error;
  const long size = FileSize(path);
  ASSERT_GT(size, 16);
  Outcome outcome = UnderSizeLimit(
      size - 16, [&]() { return Encode(open(path.c_str(), O_RDWR | O_TRUNC), 10, false, true); });
  unlink(path.c_str());
  EXPECT_EQ(outcome.stage, "finish") << outcome.error;
  EXPECT_EQ(outcome.error, "cannot write x.mp4: File too large");
}

// The index is moved to the front at the end, with seeks back: a pipe takes
// every byte but cannot seek, and the file would be unplayable.
TEST(Mp4Encoder, ADescriptorThatDoesNotSeekFailsTheFinish) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::thread reader([&]() {
    char buffer[65536];
    while (read(ends[0], buffer, sizeof buffer) > 0) {
    }
    close(ends[0]);
  });
  Outcome outcome = Encode(ends[1], 10, false, true);  // the encoder closes the write end
  reader.join();
  EXPECT_EQ(outcome.stage, "finish") << outcome.error;
  EXPECT_EQ(outcome.error, "cannot write x.mp4: Illegal seek");
}

// The settings are the ones the ffmpeg program is given for the same MP4
// (libx264 ultrafast at crf 23, YUV 4:2:0, AAC's fast coder at 192 kb/s,
// faststart, the muxer's tags): from the same frames and sound, at a size where x264
// chooses its own threads as it does there, the file is byte for byte the
// one it writes. A setting that goes astray in the file, where nothing else
// would show it (the AAC coder, the bit rate), shows here.
TEST(Mp4Encoder, WritesTheFileTheFfmpegProgramWritesFromTheSameInput) {
  if (system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program here";
  const int width = 640, height = 400, frames = 30, rate = 44100;
  const long soundFrames = rate * 6 / 5;
  std::vector<uint8_t> pictures(static_cast<size_t>(width) * height * 3 / 2 * frames);
  uint32_t state = 11;
  for (size_t i = 0; i < pictures.size(); i++) {
    state = state * 1664525u + 1013904223u;
    const size_t inFrame = i % (static_cast<size_t>(width) * height * 3 / 2);
    // A pattern that moves, with some noise on it.
    pictures[i] = static_cast<uint8_t>(inFrame / 7 + i / (width * height) * 9 + (state >> 29));
  }
  std::vector<float> sound(static_cast<size_t>(soundFrames) * 2);
  for (size_t i = 0; i < sound.size(); i++) {
    state = state * 1664525u + 1013904223u;
    sound[i] = static_cast<float>(0.4 * sin(0.03 * static_cast<double>(i / 2) * (1 + i % 2)) +
                                  static_cast<double>(static_cast<int32_t>(state)) / 2.0e10);
  }
  char folder[] = "/tmp/vortafen-mp4-same-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  FILE* raw = fopen((dir + "/frames.yuv").c_str(), "wb");
  ASSERT_NE(raw, nullptr);
  fwrite(pictures.data(), 1, pictures.size(), raw);
  fclose(raw);
  raw = fopen((dir + "/sound.f32").c_str(), "wb");
  ASSERT_NE(raw, nullptr);
  fwrite(sound.data(), sizeof(float), sound.size(), raw);
  fclose(raw);
  const std::string command =
      "cd " + dir + " && ffmpeg -hide_banner -nostdin -loglevel error -y -f rawvideo -pixel_format yuv420p "
      "-video_size 640x400 -framerate 25 -i frames.yuv -f f32le -ar 44100 -ac 2 -i sound.f32 -map 0:v -map 1:a "
      "-c:v libx264 -preset ultrafast -crf 23 -pix_fmt yuv420p -c:a aac -aac_coder fast -b:a 192k -ar 44100 "
      "-movflags +faststart -f mp4 file:theirs.mp4";
  ASSERT_EQ(system(command.c_str()), 0) << command;

  Mp4Settings settings;
  settings.name = "ours.mp4";
  settings.width = width;
  settings.height = height;
  settings.fps = 25;
  settings.soundRate = rate;
  settings.soundChannels = 2;
  const std::string ours = dir + "/ours.mp4";
  Mp4Encoder* encoder = nullptr;
  std::string error;
  ASSERT_TRUE(OpenMp4Encoder(open(ours.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644), settings, &encoder, &error))
      << error;
  // The sound in the pieces a decoder hands out, ahead of the frames.
  const long piece = 1152, perFrame = rate / 25;
  long soundSent = 0;
  for (int frame = 0; frame < frames; frame++) {
    while (soundSent < soundFrames && soundSent < (frame + 1) * perFrame + rate) {
      const long count = std::min(piece, soundFrames - soundSent);
      ASSERT_TRUE(EncodeMp4Sound(encoder, sound.data() + soundSent * 2, count, &error)) << error;
      soundSent += count;
    }
    uint8_t* planes[3];
    int strides[3];
    ASSERT_TRUE(Mp4FramePlanes(encoder, planes, strides, &error)) << error;
    const uint8_t* source = pictures.data() + static_cast<size_t>(frame) * width * height * 3 / 2;
    for (int plane = 0; plane < 3; plane++) {
      const int planeWidth = plane ? width / 2 : width, planeHeight = plane ? height / 2 : height;
      for (int y = 0; y < planeHeight; y++, source += planeWidth)
        memcpy(planes[plane] + static_cast<size_t>(y) * strides[plane], source, static_cast<size_t>(planeWidth));
    }
    ASSERT_TRUE(EncodeMp4Frame(encoder, &error)) << error;
  }
  ASSERT_TRUE(EndMp4Sound(encoder, &error)) << error;
  ASSERT_TRUE(FinishMp4(encoder, &error)) << error;
  CloseMp4Encoder(encoder);

  auto read = [](const std::string& path) {
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
  };
  const std::string theirs = read(dir + "/theirs.mp4"), mine = read(ours);
  EXPECT_GT(mine.size(), 0u);
  EXPECT_EQ(TopLevelBoxes(ours), "ftyp moov free mdat");
  EXPECT_TRUE(mine == theirs) << "ours " << mine.size() << " bytes, ffmpeg's " << theirs.size() << " bytes, in "
                              << dir;
  if (mine == theirs) system(("rm -rf " + dir).c_str());
}

}  // namespace
