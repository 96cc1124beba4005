// The command line: accepted forms, refused values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "preview/options.h"
#include "tests/support/shared_settings.h"

namespace {

// Stands in for main's argument vector: `args` is taken by value so that the program name can go
// in at index 0, and a test lists just what follows it. An empty list thus still gives an argument
// count of 1. The strings are passed on as bare pointers, here all to literals, and `options` is
// handed through without a reset.
bool Parse(std::vector<const char*> args, PreviewOptions* options, std::string* error) {
  args.insert(args.begin(), "vortafen-preview");
  return ParseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(Options, DefaultsWithoutArguments) {
  PreviewOptions options;
  std::string error;
  ASSERT_TRUE(Parse({}, &options, &error)) << error;
  EXPECT_TRUE(options.audioPath.empty());
  EXPECT_EQ(options.fps, 25);
  EXPECT_EQ(options.scale, 2);
  EXPECT_EQ(options.inputName, "sample");
  EXPECT_EQ(options.gain, 1.0);
}

// The video's shape and quality: the names of sizes, the bit rate with or
// without its k; the defaults are those the speed figures were taken with.
TEST(Options, TakesTheShapeAndQualityOptions) {
  PreviewOptions defaults;
  std::string error;
  ASSERT_TRUE(Parse({}, &defaults, &error)) << error;
  // With no --size given the width stays 0, a value that none of the accepted sizes below
  // produces.
  EXPECT_EQ(defaults.width, 0);
  EXPECT_EQ(defaults.fit, kFitContain);
  EXPECT_EQ(defaults.filter, kFilterAuto);
  EXPECT_EQ(defaults.preset, "ultrafast");
  EXPECT_EQ(defaults.crf, 23);
  EXPECT_EQ(defaults.audioBitRate, 192000);
  // The names are taken in either case of letter where the table mixes them (4K), and so is the X
  // between the numbers. 32x32 and 2160x3840 sit at the edges of what is accepted.
  struct {
    const char* size;
    int width, height;
  } sizes[] = {{"1080p", 1920, 1080}, {"4K", 3840, 2160}, {"vertical", 1080, 1920}, {"square", 1080, 1080},
               {"2160x3840", 2160, 3840}, {"32x32", 32, 32}, {"1280X720", 1280, 720}};
  for (const auto& size : sizes) {
    // A fresh object for each size, so a width left by the row before cannot satisfy the check.
    PreviewOptions options;
    ASSERT_TRUE(Parse({"--size", size.size}, &options, &error)) << size.size << ": " << error;
    EXPECT_EQ(options.width, size.width) << size.size;
    EXPECT_EQ(options.height, size.height) << size.size;
  }
  // 1081 is odd and 30 is too small. 3842x2160 and 3840x2162 are even but just too large: a height
  // of 3840 passes beside a width of 2160, so the limit depends on both sides together. The rest
  // lack a number or the x.
  for (const char* refused : {"1920x1081", "30x30", "3842x2160", "3840x2162", "x1080", "1920x", "1920*1080"}) {
    PreviewOptions options;
    EXPECT_FALSE(Parse({"--size", refused}, &options, &error)) << refused;
  }
  PreviewOptions options;
  ASSERT_TRUE(Parse({"--fit", "cover", "--filter=smooth", "--background", "cover", "--opacity", "0.25", "--preset",
                     "veryslow", "--crf", "0", "--audio-bitrate", "320k"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.fit, kFitCover);
  EXPECT_EQ(options.filter, kFilterSmooth);
  EXPECT_EQ(options.background, "cover");
  // An exact comparison holds because 0.25 has an exact binary form; the same goes for the gain of
  // 2.5 further down.
  EXPECT_EQ(options.opacity, 0.25);
  EXPECT_EQ(options.preset, "veryslow");
  EXPECT_EQ(options.crf, 0);
  EXPECT_EQ(options.audioBitRate, 320000);
  // Parses into the object already holding 320000, so the plain number has to replace it. The k
  // counts as 1000, not 1024: 320k gave 320000.
  ASSERT_TRUE(Parse({"--audio-bitrate", "96000"}, &options, &error)) << error;
  EXPECT_EQ(options.audioBitRate, 96000);
  // The first element names its type because the loop's list type cannot be deduced from nested
  // braces alone. Each entry needs two strings, as the failure message reads refused[1].
  for (std::vector<const char*> refused :
       {std::vector<const char*>{"--opacity", "1.5"}, {"--crf", "-1"}, {"--preset", "Slow"},
        {"--audio-bitrate", "513k"}, {"--audio-bitrate", "k"}, {"--filter", "bilinear"}, {"--background", ""}}) {
    PreviewOptions refusing;
    EXPECT_FALSE(Parse(refused, &refusing, &error)) << refused[0] << " " << refused[1];
  }
}

TEST(Options, TakesEveryOptionInBothForms) {
  PreviewOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"song.flac", "-o", "clip.gif", "--input=spectre", "--fps", "30", "--scale=3",
                     "--frames", "99", "--gain", "2.5", "--sheet", "s.png", "--plugin", "p.dll",
                     "--wine-host=h.exe", "-q"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.audioPath, "song.flac");
  EXPECT_EQ(options.outPath, "clip.gif");
  EXPECT_EQ(options.outputKind, kOutputGif);
  EXPECT_EQ(options.inputName, "spectre");
  EXPECT_EQ(options.fps, 30);
  EXPECT_EQ(options.scale, 3);
  EXPECT_EQ(options.frames, 99);
  EXPECT_EQ(options.gain, 2.5);
  EXPECT_EQ(options.sheetPath, "s.png");
  EXPECT_EQ(options.pluginPath, "p.dll");
  EXPECT_EQ(options.wineHostPath, "h.exe");
  EXPECT_TRUE(options.quiet);

  // A hidden folder is a name like any other; only a bare extension is refused.
  PreviewOptions hidden;
  ASSERT_TRUE(Parse({"-o", ".frames"}, &hidden, &error)) << error;
  EXPECT_EQ(hidden.outputKind, kOutputFrames);
  // The last part of the path is .mp4.mp4: a name .mp4 followed by the extension, so it counts as
  // a video, while .mp4 alone is refused in the table of reasons below.
  ASSERT_TRUE(Parse({"-o", "out/.mp4.mp4"}, &hidden, &error)) << error;
  EXPECT_EQ(hidden.outputKind, kOutputMp4);

  PreviewOptions afterDashes;
  // After a bare -- a leading dash no longer marks an option, so the name arrives whole as the
  // audio path.
  ASSERT_TRUE(Parse({"--", "-odd name.wav"}, &afterDashes, &error));
  EXPECT_EQ(afterDashes.audioPath, "-odd name.wav");
}

TEST(Options, KnowsTheOutputKindByItsName) {
  // The extension counts in either case and only in the last part of the path: the dot in
  // out.d/frames does not make it a file. The kind in refused rows is filler.
  struct {
    const char* path;
    bool accepted;
    OutputKind kind;
  } cases[] = {{"a.mp4", true, kOutputMp4},      {"dir/A.MP4", true, kOutputMp4},
               {"a.gif", true, kOutputGif},      {"frames", true, kOutputFrames},
               {"frames/", true, kOutputFrames}, {"out.d/frames", true, kOutputFrames},
               {"a.avi", false, kOutputMp4},     {"a.png", false, kOutputMp4},
               {"", false, kOutputMp4}};
  for (const auto& c : cases) {
    OutputKind kind = kOutputMp4;
    EXPECT_EQ(ClassifyOutput(c.path, &kind), c.accepted) << c.path;
    // The kind means something only for an accepted name, so refused rows check the return value
    // alone.
    if (c.accepted) EXPECT_EQ(kind, c.kind) << c.path;
  }
}

TEST(Options, RefusesBadArgumentsWithTheReason) {
  // Each reason is a piece of the expected message. Options given as -o are reported as --out, and
  // a missing value (--fps) is told apart from an empty one (--input=). A trailing slash does not
  // hide a bare extension, as frames/.png/ shows.
  struct {
    std::vector<const char*> args;
    const char* reason;
  } cases[] = {
      {{"--colour", "red"}, "unknown option --colour"},
      {{"-x"}, "unknown option -x"},
      {{"--fps"}, "--fps needs a value"},
      {{"--fps", "0"}, "--fps 0"},
      {{"--fps", "121"}, "--fps 121"},
      {{"--fps", "25.5"}, "--fps 25.5"},
      {{"--scale", "x"}, "--scale x"},
      {{"--scale", "9"}, "--scale 9"},
      {{"--frames", "-3"}, "--frames -3"},
      {{"--frames", "100000001"}, "--frames 100000001: give a whole number from 1 to 100000000"},
      {{"--seconds", "0"}, "--seconds 0"},
      {{"--seconds", "nan"}, "--seconds nan"},
      {{"--gain", "-1"}, "--gain -1"},
      {{"--gain", "1e9"}, "--gain 1e9"},
      {{"--out", "a.avi"}, "--out a.avi"},
      // Names that would otherwise become frames folders no one meant.
      {{"-o", "-"}, "--out -: writing to standard output is not supported"},
      {{"--out", ".mp4"}, "--out .mp4: the name is only an extension"},
      {{"--out", "dir/.GIF"}, "--out dir/.GIF: the name is only an extension"},
      {{"--out", "frames/.png/"}, "--out frames/.png/: the name is only an extension"},
      {{"--sheet", "s.jpg"}, "--sheet s.jpg"},
      {{"--sheet", "dir/.png"}, "--sheet dir/.png: the name is only an extension"},
      {{"--input="}, "--input needs a name"},
      {{"--plugin="}, "--plugin needs a path"},
      {{"--wine-host", ""}, "--wine-host needs a path"},
      {{"a.wav", "b.wav"}, "one audio file at a time"},
      {{"--frames", "10", "--seconds", "2"}, "give one of them"},
  };
  for (const auto& c : cases) {
    PreviewOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &options, &error)) << c.reason;
    // Searches for the reason anywhere in the message, so wording around it may change without
    // breaking a row.
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(Options, SharedSettingsTakeTheirRangesAndDefaultsFromTheCommonTable) {
  // Parse itself is passed as an argument, so a change to its signature must also suit this shared
  // helper.
  ExpectSharedSettings<PreviewOptions>(Parse, kUsageText);
}

}  // namespace
