// The decisions of the video output that need no ffmpeg: which names in a
// frames folder are ours, which rate the MP4's sound gets, and how ffmpeg is
// told where its inputs and its output are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "preview/video_output.h"

namespace {

TEST(FramesFolder, KnowsOnlyItsOwnFrameNames) {
  struct {
    const char* name;
    bool ours;
  } cases[] = {
      {"frame-00000.png", true},    {"frame-99999.png", true},     {"frame-123456.png", true},
      {"frame-012345.png", false},  {"frame-1.png", false},        {"frame-0001.png", false},
      {"frame-holiday.png", false}, {"frame-0000a.png", false},    {"Frame-00000.png", false},
      {"frame-00000.PNG", false},   {"frame-00000.png~", false},   {"frame-.png", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFrameFileName(c.name), c.ours) << c.name;
}

TEST(Mp4Sound, TakesTheNearestRateAacTakes) {
  struct {
    int source, encoded;
  } cases[] = {{44100, 44100}, {48000, 48000}, {8000, 8000}, {12345, 12000}, {46000, 44100},
               {192000, 96000}, {1, 7350}, {2147483647, 96000}};
  for (const auto& c : cases) EXPECT_EQ(AacSampleRate(c.source), c.encoded) << c.source;
}

TEST(Mp4Sound, ComesFromThePipeAndTheOutputIsALocalFile) {
  VideoSettings settings;
  settings.kind = kOutputMp4;
  settings.path = "http:x.mp4";
  settings.soundRate = 12345;
  settings.soundChannels = 2;
  std::vector<std::string> args = FfmpegArguments(settings, "./.vortafen-preview-abcdef");
  auto inputs = std::count(args.begin(), args.end(), std::string("-i"));
  EXPECT_EQ(inputs, 2);
  for (size_t i = 0; i + 1 < args.size(); i++)
    if (args[i] == "-i") EXPECT_TRUE(args[i + 1] == "pipe:0" || args[i + 1] == "pipe:3") << args[i + 1];
  EXPECT_EQ(args.back(), "file:./.vortafen-preview-abcdef");
  EXPECT_NE(std::find(args.begin(), args.end(), "12000"), args.end()) << "the sound is resampled for AAC";

  settings.kind = kOutputGif;
  args = FfmpegArguments(settings, "t");
  EXPECT_EQ(std::count(args.begin(), args.end(), std::string("-i")), 1);
  EXPECT_EQ(args.back(), "file:t");
}

}  // namespace
