// The decisions of the video output that need no encoding: which names in a
// frames folder are ours, which rate the MP4's sound gets, and how ffmpeg is
// told where a GIF's frames come from and where it goes.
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

TEST(Gif, FramesComeFromThePipeAndTheOutputIsALocalFile) {
  VideoSettings settings;
  settings.kind = kOutputGif;
  settings.path = "http:x.gif";
  std::vector<std::string> args = GifFfmpegArguments(settings, "./.vortafen-preview-abcdef");
  EXPECT_EQ(std::count(args.begin(), args.end(), std::string("-i")), 1);
  auto input = std::find(args.begin(), args.end(), std::string("-i"));
  ASSERT_NE(input + 1, args.end());
  EXPECT_EQ(input[1], "pipe:0");
  EXPECT_EQ(args.back(), "file:./.vortafen-preview-abcdef");
}

}  // namespace
