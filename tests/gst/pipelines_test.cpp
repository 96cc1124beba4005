// An application that plays one track after another: a thousand pipelines
// with the element, made and dropped in one process, each playing a few
// frames of a sine to its end with the effect itself (libvortafen.so).
//   - staggered: pipeline n + 1 is made and played to its end before
//     pipeline n is dropped, so two elements hold the plug-in at once and
//     one of them loads a private copy;
//   - one at a time.
// Every pipeline must reach its end without an error and draw the first
// pipeline's frames exactly (a copy or a reload whose module-wide values did
// not start afresh draws others), and the process must not grow: its
// resident memory after the last pipeline is within 1 MB of what it was
// after the first dozen, and it holds no more files open.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "gst/element.h"
#include "tests/gst/register_element.h"
#include "tests/support/time_factor.h"

namespace {

const int kPipelines = 1000;
const int kSettled = 12;           // pipelines before memory is measured
const long kGrowthBytes = 1 << 20;  // allowed growth after that
const int kFramesEach = 5;         // ceil(3 x 1024 samples x 60 / 44100)

int OpenFiles() {
  int count = 0;
  if (GDir* folder = g_dir_open("/proc/self/fd", 0, nullptr)) {
    while (g_dir_read_name(folder)) count++;
    g_dir_close(folder);
  }
  return count;
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  if (fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

// What reached the sink: the frames and a hash of their bytes (FNV-1a).
struct Seen {
  int frames = 0;
  uint64_t hash = 1469598103934665603ull;
};

void OnFrame(GstElement*, GstBuffer* buffer, GstPad*, gpointer data) {
  Seen* seen = static_cast<Seen*>(data);
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  for (gsize i = 0; i < map.size; i++) seen->hash = (seen->hash ^ map.data[i]) * 1099511628211ull;
  gst_buffer_unmap(buffer, &map);
  seen->frames++;
}

struct Pipeline {
  GstElement* pipeline = nullptr;
  Seen seen;
  std::string error;  // from the bus, or what went wrong on the way to the end

  ~Pipeline() {
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
};

// Makes a pipeline and plays it to its end (or an error, or 60 s scaled).
std::unique_ptr<Pipeline> Play(const std::string& plugin = VORTAFEN_PLUGIN) {
  std::unique_ptr<Pipeline> made(new Pipeline);
  GError* parseError = nullptr;
  const std::string description =
      "audiotestsrc num-buffers=3 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! vortafen "
      "plugin=\"" + plugin + "\" ! video/x-raw,width=320,height=200,framerate=60/1 ! "
      "fakesink name=sink sync=false signal-handoffs=true";
  made->pipeline = gst_parse_launch(description.c_str(), &parseError);
  if (parseError) {
    made->error = parseError->message;
    g_error_free(parseError);
    return made;
  }
  GstElement* sink = gst_bin_get_by_name(GST_BIN(made->pipeline), "sink");
  g_signal_connect(sink, "handoff", G_CALLBACK(OnFrame), &made->seen);
  gst_object_unref(sink);
  if (gst_element_set_state(made->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    made->error = "did not start";
  GstBus* bus = gst_element_get_bus(made->pipeline);
  const int limitSeconds = 60 * TimeFactor();
  GstMessage* message = gst_bus_timed_pop_filtered(bus, limitSeconds * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (!message) {
    made->error = "no end within " + std::to_string(limitSeconds) + " s";
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    made->error = error->message;
    g_error_free(error);
  }
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  return made;
}

struct Pattern {
  const char* name;
  bool staggered;
};

void PrintTo(const Pattern& pattern, std::ostream* out) { *out << pattern.name; }

class Pipelines : public testing::TestWithParam<Pattern> {};

TEST_P(Pipelines, AThousandAllPlayTheSameFramesAndMemoryStaysFlat) {
  InitGstreamer();
  std::unique_ptr<Pipeline> previous;
  uint64_t firstHash = 0;
  long settled = 0;
  int settledFiles = 0;
  for (int n = 1; n <= kPipelines; n++) {
    std::unique_ptr<Pipeline> current = Play();
    ASSERT_EQ(current->error, "") << "pipeline " << n;
    ASSERT_EQ(current->seen.frames, kFramesEach) << "pipeline " << n;
    if (n == 1) firstHash = current->seen.hash;
    ASSERT_EQ(current->seen.hash, firstHash) << "pipeline " << n << " drew other frames than the first";
    // Staggered: n is dropped only now that n + 1 has played; else at once.
    previous.reset();
    if (GetParam().staggered) previous = std::move(current);
    else current.reset();
    if (n == kSettled) {
      settled = ResidentBytes();
      settledFiles = OpenFiles();
    }
  }
  if (GetParam().staggered) EXPECT_EQ(OpenFiles(), settledFiles) << "with the last pipeline still open";
  previous.reset();
  const long last = ResidentBytes();
  ASSERT_GT(settled, 0);
  EXPECT_LE(last - settled, kGrowthBytes) << "resident " << settled / 1024 << " KB after " << kSettled
                                          << " pipelines, " << last / 1024 << " KB after " << kPipelines;
}

INSTANTIATE_TEST_SUITE_P(Element, Pipelines,
                         testing::Values(Pattern{"Staggered", true}, Pattern{"OneAtATime", false}),
                         [](const testing::TestParamInfo<Pattern>& info) { return info.param.name; });

// The file copied to a folder of the test's own, so that its inode is loaded
// by nobody else in this process; empty when it cannot be.
std::string OwnCopyOf(const char* file, const char* folderTemplate) {
  std::string folder = folderTemplate;
  if (!g_mkdtemp(&folder[0])) return "";
  const std::string path = folder + "/libvortafen.so";
  std::ifstream from(file, std::ios::binary);
  std::ofstream(path, std::ios::binary) << from.rdbuf();
  return path;
}

// The second pipeline's path names the first one's module, which the loader
// would hand over by name: both would draw with one module's values.
TEST(ReplacedPlugin, TwoPipelinesAcrossARenameEachDrawAFreshRun) {
  InitGstreamer();
  const std::string file = OwnCopyOf(VORTAFEN_PLUGIN, "/tmp/vortafen-replaced-XXXXXX");
  ASSERT_NE(file, "");
  uint64_t fresh = 0;
  {
    std::unique_ptr<Pipeline> alone = Play(file);
    ASSERT_EQ(alone->error, "");
    ASSERT_EQ(alone->seen.frames, kFramesEach);
    fresh = alone->seen.hash;
  }
  std::unique_ptr<Pipeline> before = Play(file);
  ASSERT_EQ(before->error, "");
  // Written beside and renamed over, as an upgrade installs it.
  const std::string incoming = OwnCopyOf(VORTAFEN_PLUGIN, "/tmp/vortafen-incoming-XXXXXX");
  ASSERT_NE(incoming, "");
  ASSERT_EQ(rename(incoming.c_str(), file.c_str()), 0);
  std::unique_ptr<Pipeline> after = Play(file);
  ASSERT_EQ(after->error, "");
  EXPECT_EQ(before->seen.frames, kFramesEach);
  EXPECT_EQ(after->seen.frames, kFramesEach);
  EXPECT_EQ(before->seen.hash, fresh) << "the pipeline before the rename";
  EXPECT_EQ(after->seen.hash, fresh) << "the pipeline after the rename";
  before.reset();
  after.reset();
  remove(file.c_str());
  rmdir(file.substr(0, file.rfind('/')).c_str());
  rmdir(incoming.substr(0, incoming.rfind('/')).c_str());
}

}  // namespace
