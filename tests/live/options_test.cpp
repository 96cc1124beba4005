// The command line: what each option sets, and every refusal with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/options.h"
#include "tests/support/shared_settings.h"

namespace {

// Runs argument lists through ParseLiveOptions and checks the fields it fills or the error text it
// gives. Parse puts a program name in front, since argv[0] is not an option, so the tests list
// only what a user would type. Accepted lines are judged by the fields of LiveOptions, refused
// ones by the exact message. Each test starts from its own options, so defaults show wherever an
// argument sets nothing.
bool Parse(std::vector<const char*> args, LiveOptions* options, std::string* error) {
  args.insert(args.begin(), "vortafen-live");
  return ParseLiveOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(LiveOptions, DefaultsListenWithThePreviewsSettingsAndAThreeTimesWindow) {
  LiveOptions options;
  std::string error;
  ASSERT_TRUE(Parse({}, &options, &error)) << error;
  EXPECT_EQ(options.filePath, "");
  EXPECT_EQ(options.deviceName, "");
  EXPECT_EQ(options.inputName, "sample");
  EXPECT_EQ(options.fps, 25);
  EXPECT_EQ(options.scale, 3);
  EXPECT_EQ(options.gain, 1.0);
  EXPECT_EQ(options.delayMs, 0);
  EXPECT_FALSE(options.loop || options.stats || options.listDevices || options.fullscreen);
}

TEST(LiveOptions, TakesEveryOptionInBothSpellings) {
  LiveOptions options;
  std::string error;
  // Here --fps carries its value after an equals sign and the others take the next argument; the
  // bare name at the end becomes the file.
  ASSERT_TRUE(Parse({"-i", "spectre", "--fps=60", "--gain", "4", "--delay", "250", "--scale", "2", "--plugin",
                     "dist/vortafen.dll", "--loop", "--stats", "--fullscreen", "song.flac"},
                    &options, &error))
      << error;
  EXPECT_EQ(options.inputName, "spectre");
  EXPECT_EQ(options.fps, 60);
  // Exact comparison holds because 4 has an exact binary form.
  EXPECT_EQ(options.gain, 4.0);
  EXPECT_EQ(options.delayMs, 250);
  EXPECT_EQ(options.scale, 2);
  EXPECT_EQ(options.pluginPath, "dist/vortafen.dll");
  EXPECT_TRUE(options.loop && options.stats && options.fullscreen);
  EXPECT_EQ(options.filePath, "song.flac");

  // A separate object, because a device and a file together are refused.
  LiveOptions listening;
  ASSERT_TRUE(Parse({"--device", "alsa_output.pci.monitor"}, &listening, &error)) << error;
  EXPECT_EQ(listening.deviceName, "alsa_output.pci.monitor");
  LiveOptions dashed;
  ASSERT_TRUE(Parse({"--", "--not-an-option"}, &dashed, &error)) << error;
  EXPECT_EQ(dashed.filePath, "--not-an-option");  // after "--" a name is a file
}

TEST(LiveOptions, RefusesWithAReasonThatNamesTheMistake) {
  struct Case {
    std::vector<const char*> args;
    const char* reason;
  };
  // Numbers sit just outside a limit (0 and 121 for 1 to 120) or have the wrong form, such as
  // 25.5. NaN compares false with both limits, so a check for too small or too large alone would
  // accept it. The -10 must be read as the value of --delay, not as an unknown option.
  const Case cases[] = {
      {{"--fps", "0"}, "--fps 0: give a whole number from 1 to 120"},
      {{"--fps", "121"}, "--fps 121: give a whole number from 1 to 120"},
      {{"--fps", "25.5"}, "--fps 25.5: give a whole number from 1 to 120"},
      {{"--gain", "0.001"}, "--gain 0.001: give a number from 0.01 to 1000"},
      {{"--gain", "nan"}, "--gain nan: give a number from 0.01 to 1000"},
      {{"--scale", "9"}, "--scale 9: give a whole number from 1 to 8"},
      {{"--delay", "2001"}, "--delay 2001: give a whole number of milliseconds from 0 to 2000"},
      {{"--delay", "-10"}, "--delay -10: give a whole number of milliseconds from 0 to 2000"},
      {{"--delay", "0.5"}, "--delay 0.5: give a whole number of milliseconds from 0 to 2000"},
      {{"--input", ""}, "--input needs a name, such as sample or spectre"},
      {{"--device"}, "--device needs a value (see --help)"},
      {{"--maximized"}, "unknown option --maximized (see --help)"},
      {{"-x"}, "unknown option -x (see --help)"},
      {{"a.ogg", "b.ogg"}, "one file at a time (got a.ogg and b.ogg)"},
      {{"a.ogg", "--device", "mic"}, "--device is for listening; a file plays on its own (give one or the other)"},
      {{"--loop"}, "--loop starts a file over; give a file"},
  };
  for (const Case& c : cases) {
    LiveOptions options;
    std::string error;
    EXPECT_FALSE(Parse(c.args, &options, &error)) << c.reason;
    // The whole text is compared, so rewording a message means changing its row too.
    EXPECT_EQ(error, c.reason);
  }
}

TEST(LiveOptions, ListingAndHelpNeedNothingElse) {
  LiveOptions options;
  std::string error;
  // --loop without a file is refused above, but listing devices lifts that demand.
  EXPECT_TRUE(Parse({"--list-devices", "--loop"}, &options, &error)) << error;
  EXPECT_TRUE(options.listDevices);
}

TEST(LiveOptions, SharedSettingsTakeTheirRangesAndDefaultsFromTheCommonTable) {
  // Passing Parse lets the shared checks leave out the program name as well.
  ExpectSharedSettings<LiveOptions>(Parse, kLiveUsageText);
}

}  // namespace
