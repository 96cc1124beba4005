// The settings every host takes from host/settings.h, as rows a tool's
// option test walks: each range's ends must be accepted, the next value past
// either end refused, and the default must be what a tool starts with. A tool
// that keeps its own copy of a range or default fails here the day the shared
// table changes.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/settings.h"

struct SharedSetting {
  const char* option;  // "--fps"
  double lowest, highest, fallback;
  bool whole;  // whole numbers: one past is +-1; real ones: the next double
};

inline std::vector<SharedSetting> SharedSettings() {
  return {{"--fps", kMinFps, kMaxFps, kDefaultFps, true},
          {"--gain", kMinGain, kMaxGain, kDefaultGain, false}};
}

// A value as text that reads back as exactly the same double.
inline std::string ExactText(double value) {
  char text[40];
  snprintf(text, sizeof text, "%.17g", value);
  return text;
}

inline double BelowRange(const SharedSetting& s) {
  return s.whole ? s.lowest - 1 : std::nextafter(s.lowest, -HUGE_VAL);
}
inline double AboveRange(const SharedSetting& s) {
  return s.whole ? s.highest + 1 : std::nextafter(s.highest, HUGE_VAL);
}

// How a tool's help text states a range and its default: "1..120 (default: 25)".
inline std::string HelpRange(const SharedSetting& s) {
  return NumberText(s.lowest) + ".." + NumberText(s.highest) + " (default: " + NumberText(s.fallback) + ")";
}

// The whole check for one tool: `Options` has fps, gain and inputName;
// `parse(args, &options, &error)` is the tool's option parser and `usage` its
// help text.
template <typename Options, typename Parse>
void ExpectSharedSettings(Parse parse, const char* usage) {
  auto value = [](const Options& options, const std::string& option) {
    return option == "--fps" ? static_cast<double>(options.fps) : options.gain;
  };
  std::string error;
  Options defaults;
  ASSERT_TRUE(parse({}, &defaults, &error)) << error;
  EXPECT_EQ(defaults.inputName, kDefaultInputName);
  for (const SharedSetting& setting : SharedSettings()) {
    SCOPED_TRACE(setting.option);
    EXPECT_EQ(value(defaults, setting.option), setting.fallback);
    for (double edge : {setting.lowest, setting.highest}) {
      const std::string text = ExactText(edge);
      Options options;
      EXPECT_TRUE(parse({setting.option, text.c_str()}, &options, &error)) << text << ": " << error;
      EXPECT_EQ(value(options, setting.option), edge) << text;
    }
    for (double past : {BelowRange(setting), AboveRange(setting)}) {
      const std::string text = ExactText(past);
      Options options;
      error.clear();
      EXPECT_FALSE(parse({setting.option, text.c_str()}, &options, &error)) << text;
      const std::string range = NumberText(setting.lowest) + " to " + NumberText(setting.highest);
      EXPECT_NE(error.find(range), std::string::npos) << error;
    }
    EXPECT_NE(std::string(usage).find(HelpRange(setting)), std::string::npos)
        << "the help does not state " << HelpRange(setting);
  }
}
