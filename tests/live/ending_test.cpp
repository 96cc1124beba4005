// The one line each way of ending becomes: an error from the pipeline's bus,
// and an end the program did not choose (a signal, a pipeline that would not
// stop); and the children it ends when it leaves without the pipeline.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "live/ending.h"
#include "live/pipeline.h"

namespace {

// An error message as the named element of the pipeline posts it.
std::string LineFor(bool isFile, const char* source, GQuark domain, int code, const char* text) {
  gst_init(nullptr, nullptr);
  GstElement* poster = gst_bin_new(source);
  GError* error = g_error_new_literal(domain, code, text);
  GstMessage* message = gst_message_new_error(GST_OBJECT(poster), error, "details");
  LivePipeline live;
  live.isFile = isFile;
  std::string line = BusErrorLine(message, live, "song.ogg");
  gst_message_unref(message);
  g_error_free(error);
  gst_object_unref(poster);
  return line;
}

TEST(BusErrorLine, TellsTheAudioServerGoingAwayFromOtherFaults) {
  struct Case {
    bool isFile;
    const char* source;
    GQuark domain;
    const char* text;
    const char* expected;
  };
  const GQuark resource = GST_RESOURCE_ERROR, stream = GST_STREAM_ERROR, library = GST_LIBRARY_ERROR;
  const Case cases[] = {
      // The server killed while a file plays: pulsesink's words, "Connection" capitalised.
      {true, "sound", resource, "pa_stream_writable_size() failed: Connection terminated",
       "the audio server went away (pa_stream_writable_size() failed: Connection terminated); start one"},
      {false, "listen", resource, "Failed to read data: Connection terminated", "the audio server went away ("},
      {false, "listen", resource, "Failed to connect: Connection refused", "the audio server went away ("},
      {true, "sound", resource, "Device is busy", "sound output: Device is busy"},
      {false, "listen", resource, "Device is busy", "song.ogg: Device is busy"},
      {true, "file", resource, "Could not open file for reading", "song.ogg: Could not open file for reading"},
      {true, "decoder", stream, "the file holds no audio", "song.ogg: cannot be decoded (the file holds no audio)"},
      {false, "effect", library, "the plug-in failed", "the effect: the plug-in failed"},
  };
  for (const Case& c : cases) {
    std::string line = LineFor(c.isFile, c.source, c.domain, 0, c.text);
    EXPECT_EQ(line.rfind(c.expected, 0), 0u) << c.source << ": " << c.text << " -> " << line;
  }
}

TEST(EndLine, NamesTheSignalAndSaysWhenThePipelineWasNotWaitedFor) {
  EXPECT_EQ(EndLine(SIGINT, false), "stopped by SIGINT");
  EXPECT_EQ(EndLine(SIGTERM, false), "stopped by SIGTERM");
  EXPECT_EQ(EndLine(SIGHUP, false), "stopped by SIGHUP");
  const std::string stuck = "the pipeline did not stop within 1.2 s (is the effect stuck in a frame?), so it was not waited for";
  EXPECT_EQ(EndLine(SIGTERM, true), "stopped by SIGTERM; " + stuck);
  EXPECT_EQ(EndLine(0, true), "ended, but " + stuck);
  EXPECT_EQ(EndLine(0, false), "");  // q or the window closed: nothing to say
}

// What the program ends on its way out when it cannot wait for the pipeline.
TEST(ChildrenOf, ListsTheProcessesThisOneStartedAndNoOthers) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  std::vector<pid_t> children = ChildrenOf(getpid());
  EXPECT_NE(std::find(children.begin(), children.end(), child), children.end());
  EXPECT_EQ(std::find(children.begin(), children.end(), getpid()), children.end());
  EXPECT_TRUE(ChildrenOf(child).empty());
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  children = ChildrenOf(getpid());
  EXPECT_EQ(std::find(children.begin(), children.end(), child), children.end());
}

}  // namespace
