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

TEST(EndLine, NamesTheSignalTheClosedStreamAndWhatHeldThePipeline) {
  const std::string late = "the pipeline did not stop within 1.2 s ";
  const std::string effect = late + "(is the effect stuck in a frame?), so it was not waited for";
  const std::string server =
      late + "because the audio server does not answer (is it stopped or frozen?), so it was not waited for";
  struct Case {
    int signalNumber, closedStream;
    Holdup holdup;
    std::string line;
  };
  const Case cases[] = {
      {SIGINT, 0, kNoHoldup, "stopped by SIGINT"},
      {SIGTERM, 0, kNoHoldup, "stopped by SIGTERM"},
      {SIGHUP, 0, kNoHoldup, "stopped by SIGHUP"},
      // Every other signal that ends a process by default, by its own name.
      {SIGQUIT, 0, kNoHoldup, "stopped by SIGQUIT"},
      {SIGUSR1, 0, kNoHoldup, "stopped by SIGUSR1"},
      {SIGPWR, 0, kNoHoldup, "stopped by SIGPWR"},
      {SIGIO, 0, kNoHoldup, "stopped by SIGIO"},
      {SIGPIPE, 0, kNoHoldup, "stopped by SIGPIPE"},
      {SIGRTMIN, 0, kNoHoldup, "stopped by SIGRTMIN"},
      {SIGRTMIN + 3, 0, kNoHoldup, "stopped by SIGRTMIN+3"},
      {SIGRTMAX, 0, kNoHoldup, "stopped by SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)},
      // The reader of a stream gone, which ends it as SIGPIPE would.
      {SIGPIPE, 1, kNoHoldup, "stopped: nothing reads its stdout any more"},
      {SIGPIPE, 2, kHeldByPipeline, "stopped: nothing reads its stderr any more; " + effect},
      {SIGTERM, 0, kHeldByPipeline, "stopped by SIGTERM; " + effect},
      {SIGUSR2, 0, kHeldByAudioServer, "stopped by SIGUSR2; " + server},
      {0, 0, kHeldByPipeline, "ended, but " + effect},
      // q while the audio server is stopped: not the effect's fault.
      {0, 0, kHeldByAudioServer, "ended, but " + server},
      {0, 0, kNoHoldup, ""},  // q or the window closed: nothing to say
  };
  for (const Case& c : cases) {
    EndReason reason;
    reason.signalNumber = c.signalNumber;
    reason.closedStream = c.closedStream;
    reason.holdup = c.holdup;
    EXPECT_EQ(EndLine(reason), c.line) << c.signalNumber << " " << c.closedStream << " " << c.holdup;
  }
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
