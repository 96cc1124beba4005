// Which source is listened to, how --device finds one, and the listing;
// which of a file's audio streams is played.
#include <gtest/gtest.h>

#include "live/devices.h"
#include "live/pipeline.h"

namespace {

AudioSource Source(const char* name, const char* description, bool monitor, bool isDefault) {
  AudioSource source;
  source.name = name;
  source.description = description;
  source.isMonitor = monitor;
  source.isDefault = isDefault;
  return source;
}

// A laptop: speakers and HDMI (each with its monitor), a microphone that is
// the default source, and the speakers as the default output.
AudioDevices Laptop() {
  AudioDevices devices;
  // The tests expect positions in this list: 0 is hdmi.monitor, 1 is mic and 2 is
  // speakers.monitor. The order matters, as the wrong monitor comes first.
  devices.sources = {
      Source("hdmi.monitor", "Monitor of HDMI", true, false),
      Source("mic", "Built-in Microphone", false, true),
      Source("speakers.monitor", "Monitor of Speakers", true, false),
  };
  // This is an output's name, not a source's; its monitor here is the source with .monitor added.
  devices.defaultOutput = "speakers";
  return devices;
}

TEST(ChooseListeningSource, TakesTheMonitorOfTheDefaultOutputNotAnyMonitor) {
  // Taking the first monitor found would give 0.
  EXPECT_EQ(ChooseListeningSource(Laptop()), 2);
}

TEST(ChooseListeningSource, FallsBackToTheDefaultCaptureWithoutThatMonitor) {
  struct Case {
    const char* what;
    AudioDevices devices;
    int expected;
  };
  AudioDevices noOutput = Laptop();
  noOutput.defaultOutput.clear();
  AudioDevices outputWithoutMonitor = Laptop();
  outputWithoutMonitor.defaultOutput = "usb-headset";
  // Copied from the list whose output has no monitor, so that with the default mark gone as well
  // the microphone can be found just as the first source that is not a monitor.
  AudioDevices noDefaultSource = outputWithoutMonitor;
  noDefaultSource.sources[1].isDefault = false;
  AudioDevices onlyMonitors;
  // Another output's monitor is not accepted as a last resort: the answer is -1, as for an empty
  // list.
  onlyMonitors.sources = {Source("hdmi.monitor", "Monitor of HDMI", true, false)};
  const Case cases[] = {
      {"no default output", noOutput, 1},
      {"an output without a monitor", outputWithoutMonitor, 1},
      {"no default source either: the first capture source", noDefaultSource, 1},
      {"nothing but another output's monitor", onlyMonitors, -1},
      {"no sources", AudioDevices(), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseListeningSource(c.devices), c.expected) << c.what;
}

TEST(FindSource, ByServerNameExactlyOrByDescriptionInAnyCase) {
  AudioDevices devices = Laptop();
  EXPECT_EQ(FindSource(devices, "speakers.monitor"), 2);
  EXPECT_EQ(FindSource(devices, "built-in microphone"), 1);
  EXPECT_EQ(FindSource(devices, "SPEAKERS.MONITOR"), -1);  // server names are exact
  EXPECT_EQ(FindSource(devices, "speakers"), -1);          // an output is not a source
}

TEST(DecideOnSources, FollowsTheDefaultOutputsMonitorAndEndsWhenAChosenSourceGoes) {
  struct Case {
    const char* what;
    AudioDevices now;
    // listening names the source the program means to hear, streamOn the one its stream is really
    // on. The expected index points into now.sources and is -1 when there is nothing to switch to.
    const char* listening;
    const char* streamOn;
    bool chosenByUser;
    SourceChange change;
    int index;
  };
  AudioDevices toHdmi = Laptop();
  toHdmi.defaultOutput = "hdmi";
  AudioDevices hdmiGone = Laptop();
  hdmiGone.sources.erase(hdmiGone.sources.begin());
  // With no default output the ordinary choice would fall back to the microphone. The expected
  // answer is instead to listen again to speakers.monitor, index 2, from which the stream had been
  // moved.
  AudioDevices noDefaultOutput = Laptop();
  noDefaultOutput.defaultOutput.clear();
  AudioDevices outputWithoutMonitor = Laptop();
  outputWithoutMonitor.defaultOutput = "bluetooth";
  // A source chosen with --device is held: if the stream was moved off it, it is listened to
  // again, and if it is missing from a list that has other sources, the answer is
  // kChosenSourceGone. An empty list does not count as its loss.
  const Case cases[] = {
      {"the default output changed", toHdmi, "speakers.monitor", "hdmi.monitor", false, kListenToOther, 0},
      {"nothing changed for us", Laptop(), "speakers.monitor", "speakers.monitor", false, kKeepListening, -1},
      {"between two default outputs: never the microphone", noDefaultOutput, "speakers.monitor", "mic", false,
       kListenAgain, 2},
      {"a default output with no monitor yet", outputWithoutMonitor, "speakers.monitor", "", false, kKeepListening,
       -1},
      {"listening to the microphone, an output appears", Laptop(), "mic", "mic", false, kListenToOther, 2},
      {"--device: the default output changed, it stays", toHdmi, "speakers.monitor", "speakers.monitor", true,
       kKeepListening, -1},
      {"--device: the server moved the stream to the new default", toHdmi, "speakers.monitor", "hdmi.monitor", true,
       kListenAgain, 2},
      {"--device: its source went away", hdmiGone, "hdmi.monitor", "mic", true, kChosenSourceGone, -1},
      {"--device: another source went away", hdmiGone, "mic", "mic", true, kKeepListening, -1},
      {"the server is going: no sources at all", AudioDevices(), "hdmi.monitor", "", true, kKeepListening, -1},
  };
  for (const Case& c : cases) {
    SourceDecision decision = DecideOnSources(c.now, c.listening, c.streamOn, c.chosenByUser);
    EXPECT_EQ(decision.change, c.change) << c.what;
    EXPECT_EQ(decision.index, c.index) << c.what;
  }
}

TEST(DeviceListing, MarksTheDefaultAndTheMonitorsAndSaysWhatIsListenedTo) {
  // The names are padded to the longest, speakers.monitor with 16 characters, plus two spaces.
  EXPECT_EQ(DeviceListing(Laptop()),
            "  hdmi.monitor      Monitor of HDMI (monitor)\n"
            "* mic               Built-in Microphone\n"
            "> speakers.monitor  Monitor of Speakers (monitor)\n"
            "* the default source; vortafen-live without --device listens to speakers.monitor "
            "(what the default output plays)\n");
  // With no sources the legend is left out too.
  EXPECT_EQ(DeviceListing(AudioDevices()), "no audio sources\n");
}

// The default stream, as the preview's av_find_best_stream takes it.
TEST(ChooseAudioStream, TakesTheDefaultElseTheFirstNotLeftOut) {
  // SELECT marks a default stream and UNSELECT one not to be taken by default. The first SELECT
  // wins wherever it stands, then the first stream without UNSELECT, then stream 0; an empty list
  // gives -1, so a caller must check before using the index.
  const GstStreamFlags none = GST_STREAM_FLAG_NONE, chosen = GST_STREAM_FLAG_SELECT, left = GST_STREAM_FLAG_UNSELECT;
  struct Case {
    std::vector<GstStreamFlags> flags;
    int expected;
  };
  const Case cases[] = {
      {{none, none}, 0},           // no marks: the file's first
      {{none, chosen}, 1},         // the second marked default
      {{chosen, chosen}, 0},       // two marked: the first of them
      {{left, none, chosen}, 2},   // default wins over merely not left out
      {{left, none}, 1},           // the first one not left out
      {{left, left}, 0},           // all left out: still something to show
      {{}, -1},                    // no audio at all
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
    EXPECT_EQ(ChooseAudioStream(cases[i].flags), cases[i].expected) << "case " << i;
}

}  // namespace
