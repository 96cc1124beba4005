// The element in GStreamer's own test harness, driving the recording test
// plug-in of tests/host: its renderFrame counts frames in image[0] (so the
// image's carry-over shows), copies sampleSignal[0], sampleSignal[255]
// and spectreSignal[64] to image[1..3] and numbers the rows from 1 in their
// last pixels, and it logs every call of the boundary. Bad set-ups are run
// through plain state changes, as an application meets them, and must end
// in one error message on the bus.
#include <dlfcn.h>
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/audio/audio.h>
#include <gst/check/gstharness.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "gst/element.h"
#include "host/settings.h"
#include "tests/gst/register_element.h"

namespace {

// The recording plug-in's log, read through a handle of our own: the element
// unloads the plug-in when it stops, and the log must outlive that. It starts
// empty, whatever earlier tests left in a library that stayed loaded.
struct RecordedCalls {
  void* library = dlopen(FIXTURE_RECORDING, RTLD_NOW | RTLD_LOCAL);
  RecordedCalls() { Take(); }
  std::string Take() {
    auto read = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedCalls"));
    auto clear = reinterpret_cast<void (*)()>(dlsym(library, "ClearRecordedCalls"));
    std::string calls = read();
    clear();
    return calls;
  }
  ~RecordedCalls() { dlclose(library); }
};

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
  return count;
}

GstElement* MakeElement(const char* plugin, const char* input = nullptr) {
  InitGstreamer();
  GstElement* element = gst_element_factory_make("vortafen", nullptr);
  g_object_set(element, "plugin", plugin, nullptr);
  if (input) g_object_set(element, "input-name", input, nullptr);
  return element;
}

// Audio of one constant value per channel, in the sink's two formats.
struct Audio {
  const char* format;  // "S16LE" or "F32LE"
  int channels;
  double left, right;  // right is unused for mono
};

GstBuffer* MakeAudioBuffer(const Audio& audio, size_t frames, GstClockTime pts) {
  const size_t width = strcmp(audio.format, "S16LE") == 0 ? 2 : 4;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * audio.channels * width, nullptr);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  for (size_t i = 0; i < frames * audio.channels; i++) {
    double value = i % audio.channels == 0 ? audio.left : audio.right;
    if (width == 2) GST_WRITE_UINT16_LE(map.data + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(value * 32768)));
    else GST_WRITE_FLOAT_LE(map.data + 4 * i, static_cast<float>(value));
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = pts;
  return buffer;
}

std::string AudioCaps(const Audio& audio, int rate) {
  return "audio/x-raw,format=" + std::string(audio.format) + ",layout=interleaved,rate=" + std::to_string(rate) +
         ",channels=" + std::to_string(audio.channels);
}

// Pushes `samples` samples at `rate` in buffers of `piece`, stamped from `start`.
void PushAudio(GstHarness* h, const Audio& audio, int rate, size_t samples, size_t piece, GstClockTime start) {
  for (size_t done = 0; done < samples; done += piece) {
    size_t frames = std::min(piece, samples - done);
    GstClockTime pts = start + gst_util_uint64_scale(done, GST_SECOND, rate);
    ASSERT_EQ(GST_FLOW_OK, gst_harness_push(h, MakeAudioBuffer(audio, frames, pts)));
  }
}

struct Frame {
  GstClockTime pts, duration;
  uint32_t pixel[4];  // image[0..3] read back from the BGRx bytes
};

std::vector<Frame> PullFrames(GstHarness* h) {
  std::vector<Frame> frames;
  while (GstBuffer* buffer = gst_harness_try_pull(h)) {
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    EXPECT_EQ(map.size, 320u * 200u * 4u);
    Frame frame = {GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer), {}};
    for (int i = 0; i < 4; i++) frame.pixel[i] = GST_READ_UINT32_LE(map.data + 4 * i);
    gst_buffer_unmap(buffer, &map);
    gst_buffer_unref(buffer);
    frames.push_back(frame);
  }
  return frames;
}

GstCaps* CurrentVideoCaps(GstHarness* h) {
  GstPad* src = gst_element_get_static_pad(h->element, "src");
  GstCaps* caps = gst_pad_get_current_caps(src);
  gst_object_unref(src);
  return caps;
}

const Audio kHalfScaleMono = {"S16LE", 1, 0.5, 0};  // waveform byte 192

// --- caps ------------------------------------------------------------------

// Rates from 8 to 192 kHz: at 1 Hz the lookahead alone would be 8.5 minutes.
TEST(Caps, SinkTakesMonoAndStereoS16AndF32AtRatesTheAnalysisCanUse) {
  GstElement* element = MakeElement(FIXTURE_RECORDING);
  GstPad* sink = gst_element_get_static_pad(element, "sink");
  struct Case { const char* caps; bool accepted; };
  for (Case c : {Case{"audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1", true},
                 Case{"audio/x-raw,format=F32LE,layout=interleaved,rate=96000,channels=2", true},
                 Case{"audio/x-raw,format=S16LE,layout=interleaved,rate=192000,channels=2", true},
                 Case{"audio/x-raw,format=S16LE,layout=interleaved,rate=7999,channels=2", false},
                 Case{"audio/x-raw,format=S16LE,layout=interleaved,rate=192001,channels=2", false},
                 Case{"audio/x-raw,format=S16LE,layout=interleaved,rate=1,channels=1", false},
                 Case{"audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=3", false},
                 Case{"audio/x-raw,format=S24LE,layout=interleaved,rate=44100,channels=2", false},
                 Case{"audio/x-raw,format=F32BE,layout=interleaved,rate=44100,channels=1", false},
                 Case{"audio/x-raw,format=F32LE,layout=non-interleaved,rate=44100,channels=2", false},
                 Case{"video/x-raw,format=BGRx,width=320,height=200", false}}) {
    GstCaps* caps = gst_caps_from_string(c.caps);
    EXPECT_EQ(c.accepted, static_cast<bool>(gst_pad_query_accept_caps(sink, caps))) << c.caps;
    gst_caps_unref(caps);
  }
  gst_object_unref(sink);
  gst_object_unref(element);
}

// 320 x 200 BGRx where downstream leaves them open; the frame rate
// downstream asks for, 25/1 where it leaves the rate open, the one nearest
// 25/1 in a range.
TEST(Caps, SourceIsTheImageAtTheRateDownstreamTakes) {
  struct Case { const char* downstream; int numerator, denominator; };
  for (Case c : {Case{nullptr, 25, 1}, Case{"video/x-raw", 25, 1}, Case{"video/x-raw,framerate=10/1", 10, 1},
                 Case{"video/x-raw,framerate=30000/1001", 30000, 1001},
                 Case{"video/x-raw,framerate=[40/1,60/1]", 40, 1},
                 Case{"video/x-raw,framerate={5/1,60/1}", 5, 1}}) {
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    if (c.downstream) gst_harness_set_sink_caps_str(h, c.downstream);
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    GstCaps* caps = CurrentVideoCaps(h);
    ASSERT_NE(caps, nullptr) << (c.downstream ? c.downstream : "no downstream caps");
    GstCaps* want = gst_caps_from_string(("video/x-raw,format=BGRx,width=320,height=200,pixel-aspect-ratio=1/1,"
                                          "framerate=" + std::to_string(c.numerator) + "/" +
                                          std::to_string(c.denominator)).c_str());
    EXPECT_TRUE(gst_caps_is_equal(caps, want)) << gst_caps_to_string(caps);
    gst_caps_unref(want);
    gst_caps_unref(caps);
    gst_harness_teardown(h);
  }
}

// Any even size from 32 x 32 to 3840 x 2160 either way round, in BGRx, I420
// or NV12, as downstream asks: BGRx first where it takes several formats,
// then I420; one side given, the other keeps the effect's 8:5, rounded to
// even; 320 x 200 where the size is left open.
TEST(Caps, SizesAndFormatsAreDownstreamsChoice) {
  struct Case { const char* downstream; const char* format; int width, height; };
  for (Case c : {Case{"video/x-raw,format=I420", "I420", 320, 200},
                 Case{"video/x-raw,format={NV12,I420}", "I420", 320, 200},
                 Case{"video/x-raw,format={NV12,BGRx},width=1280,height=720", "BGRx", 1280, 720},
                 Case{"video/x-raw,format=NV12,width=1920,height=1080", "NV12", 1920, 1080},
                 Case{"video/x-raw,width=1280", "BGRx", 1280, 800},
                 Case{"video/x-raw,height=1080", "BGRx", 1728, 1080},
                 Case{"video/x-raw,width=[100,1000],height=360", "BGRx", 576, 360},
                 Case{"video/x-raw,width=1080,height=1920", "BGRx", 1080, 1920},
                 Case{"video/x-raw,format=I420,width=2160,height=3840", "I420", 2160, 3840},
                 Case{"video/x-raw,width=32,height=32", "BGRx", 32, 32},
                 Case{"video/x-raw,width={641,642}", "BGRx", 642, 402}}) {
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    gst_harness_set_sink_caps_str(h, c.downstream);
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    GstCaps* caps = CurrentVideoCaps(h);
    ASSERT_NE(caps, nullptr) << c.downstream;
    GstCaps* want = gst_caps_from_string(("video/x-raw,format=" + std::string(c.format) + ",width=" +
                                          std::to_string(c.width) + ",height=" + std::to_string(c.height) +
                                          ",pixel-aspect-ratio=1/1,framerate=25/1").c_str());
    EXPECT_TRUE(gst_caps_is_equal(caps, want)) << c.downstream << ": " << gst_caps_to_string(caps);
    gst_caps_unref(want);
    gst_caps_unref(caps);
    gst_harness_teardown(h);
  }
}

// Video the element cannot make: one error on the bus, and every buffer
// after it refused as not negotiated.
TEST(Caps, DownstreamThatTakesNothingTheElementMakesIsAnError) {
  for (const char* downstream : {"video/x-raw,format=RGB", "video/x-raw,width=641,height=400",
                                 "video/x-raw,width=3842", "video/x-raw,width=3840,height=3840",
                                 "video/x-raw,width=30", "video/x-raw,pixel-aspect-ratio=4/3"}) {
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_sink_caps_str(h, downstream);
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    EXPECT_EQ(CurrentVideoCaps(h), nullptr) << downstream;
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    EXPECT_NE(message, nullptr) << downstream;
    if (message) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      EXPECT_TRUE(g_error_matches(error, GST_CORE_ERROR, GST_CORE_ERROR_NEGOTIATION)) << error->message;
      g_error_free(error);
      gst_message_unref(message);
    }
    EXPECT_EQ(GST_FLOW_NOT_NEGOTIATED, gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 1000, 0))) << downstream;
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
  }
}

// --- frames ----------------------------------------------------------------

// 7300 samples at 8000 Hz and 10 frames per second: frame n is centred on
// sample 800 n and needs samples up to 800 n + 511, so frames 0 to 8 go out
// while the audio streams and frame 9 (ceil(7300 * 10 / 8000) = 10 frames)
// at the end, with silence past sample 7299.
TEST(Frames, OneFramePerVideoFrameStampedFromTheFirstBuffer) {
  struct Case { Audio audio; int waveform; GstClockTime start; };
  for (Case c : {Case{kHalfScaleMono, 192, 0},
                 Case{{"F32LE", 2, 0.5, 0.25}, 176, 0},              // the mean, 0.375
                 Case{{"S16LE", 2, 0.5, -0.5}, 128, 5 * GST_SECOND}}) {  // silence, from 5 s on
    RecordedCalls log;
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
    gst_harness_set_src_caps_str(h, AudioCaps(c.audio, 8000).c_str());
    EXPECT_EQ(gst_harness_query_latency(h), 64 * GST_MSECOND);  // 512 samples of lookahead

    PushAudio(h, c.audio, 8000, 7300, 333, c.start);
    std::vector<Frame> frames = PullFrames(h);
    EXPECT_EQ(frames.size(), 9u) << c.audio.format;
    gst_harness_push_event(h, gst_event_new_eos());
    std::vector<Frame> last = PullFrames(h);
    frames.insert(frames.end(), last.begin(), last.end());
    ASSERT_EQ(frames.size(), 10u) << c.audio.format;
    for (size_t n = 0; n < frames.size(); n++) {
      EXPECT_EQ(frames[n].pts, c.start + n * 100 * GST_MSECOND) << n;
      EXPECT_EQ(frames[n].duration, 100 * GST_MSECOND) << n;
      EXPECT_EQ(frames[n].pixel[0], n + 1) << "the image carries over, frame " << n;
    }
    // sampleSignal[0] is sample c - 128, sampleSignal[255] sample c + 127.
    EXPECT_EQ(frames[0].pixel[1], 128u) << "before the first sample: silence";
    EXPECT_EQ(frames[0].pixel[2], static_cast<uint32_t>(c.waveform));
    EXPECT_EQ(frames[9].pixel[1], static_cast<uint32_t>(c.waveform));
    EXPECT_EQ(frames[9].pixel[2], 128u) << "past the last sample: silence";
    gst_harness_teardown(h);
    std::string calls = log.Take();
    EXPECT_EQ(Count(calls, "Initialize"), 1) << calls;
    EXPECT_EQ(Count(calls, "createInstance"), 1) << calls;
    EXPECT_EQ(Count(calls, "renderFrame(1)"), 10) << calls;
    EXPECT_EQ(calls.substr(calls.size() - 16), "destroyInstance ") << calls;
  }
}

// A seek flushes the samples, not the effect: the instance and its image
// carry on, and frames count and are stamped from the new segment's audio.
TEST(Frames, AFlushKeepsTheInstanceAndItsImage) {
  RecordedCalls log;
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  PushAudio(h, kHalfScaleMono, 8000, 4000, 500, 0);
  std::vector<Frame> before = PullFrames(h);
  ASSERT_EQ(before.size(), 5u);  // 800 n + 512 <= 4000

  EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start()));
  EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE)));
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.start = segment.time = segment.position = 30 * GST_SECOND;
  EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&segment)));
  PushAudio(h, kHalfScaleMono, 8000, 2000, 500, 30 * GST_SECOND);
  std::vector<Frame> after = PullFrames(h);
  ASSERT_EQ(after.size(), 2u);  // 800 n + 512 <= 2000
  for (size_t n = 0; n < after.size(); n++) {
    EXPECT_EQ(after[n].pts, 30 * GST_SECOND + n * 100 * GST_MSECOND);
    EXPECT_EQ(after[n].pixel[0], 6 + n) << "the image carries on";
  }
  EXPECT_EQ(after[0].pixel[1], 128u) << "the samples before the seek are gone";
  gst_harness_teardown(h);
  std::string calls = log.Take();
  EXPECT_EQ(Count(calls, "Initialize"), 1) << calls;
  EXPECT_EQ(Count(calls, "createInstance"), 1) << calls;
  EXPECT_EQ(Count(calls, "destroyInstance"), 1) << calls;
}

// A gap event counts as silence: the frames after it keep their place.
TEST(Frames, AGapIsSilence) {
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  PushAudio(h, kHalfScaleMono, 8000, 4000, 1000, 0);
  EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_gap(GST_SECOND / 2, GST_SECOND / 2)));
  gst_harness_push_event(h, gst_event_new_eos());
  std::vector<Frame> frames = PullFrames(h);
  ASSERT_EQ(frames.size(), 10u);  // one second of samples, half of them the gap's
  EXPECT_EQ(frames[9].pts, 900 * GST_MSECOND);
  EXPECT_EQ(frames[5].pixel[1], 192u) << "sample 3872, before the gap";
  EXPECT_EQ(frames[6].pixel[1], 128u) << "sample 4672, in the gap";
  gst_harness_teardown(h);
}

// --- the frames' buffers ----------------------------------------------------

// What a downstream proposes in its answer to the allocation query.
struct Proposal {
  const char* what;
  bool pool;                 // a GstVideoBufferPool of its own
  int paddingRight;          // pixels past each row in that pool's buffers
  size_t align;              // allocation parameters with this alignment mask; 0: none
  bool videoMeta;            // it reads a GstVideoMeta
};

GstPadProbeReturn AddProposedPool(GstPad*, GstPadProbeInfo* info, gpointer pool) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION)
    gst_query_add_allocation_pool(query, GST_BUFFER_POOL(pool), 320 * 200 * 4, 2, 0);
  return GST_PAD_PROBE_OK;
}

// A pool as a downstream element offers it, set up for wider rows where it
// pads them (a video meta then carries the stride).
GstBufferPool* DownstreamPool(int paddingRight) {
  GstBufferPool* pool = gst_video_buffer_pool_new();
  if (paddingRight > 0) {
    GstStructure* config = gst_buffer_pool_get_config(pool);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
    gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
    GstVideoAlignment align;
    gst_video_alignment_reset(&align);
    align.padding_right = paddingRight;
    gst_buffer_pool_config_set_video_alignment(config, &align);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=BGRx,width=320,height=200,framerate=25/1");
    gst_buffer_pool_config_set_params(config, caps, 320 * 200 * 4, 2, 0);
    gst_caps_unref(caps);
    EXPECT_TRUE(gst_buffer_pool_set_config(pool, config));
  }
  return pool;
}

// True the first time a buffer is seen: the mark stays on a buffer that a
// pool hands out again, and a buffer made afresh has none, wherever it lies.
bool FirstSeen(GstBuffer* buffer) {
  static const GQuark mark = g_quark_from_static_string("vortafen-test-seen");
  if (gst_mini_object_get_qdata(GST_MINI_OBJECT(buffer), mark)) return false;
  gst_mini_object_set_qdata(GST_MINI_OBJECT(buffer), mark, GINT_TO_POINTER(1), nullptr);
  return true;
}

// Frames come from downstream's pool where it offers one, else from a pool
// of the element's own, with downstream's allocation parameters and a video
// meta where it asks for one; after the first few, every frame is a buffer
// handed back to the pool. Each frame's rows land where the stride says.
TEST(Buffers, FramesComeFromAPoolAgreedWithDownstreamAndAreReused) {
  for (const Proposal& p : {Proposal{"nothing", false, 0, 0, false},
                            Proposal{"a pool", true, 0, 0, false},
                            Proposal{"page-aligned memory", false, 0, 4095, false},
                            Proposal{"a video meta", false, 0, 0, true},
                            Proposal{"a pool of padded rows, read through a video meta", true, 16, 0, true}}) {
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    GstBufferPool* offered = p.pool ? DownstreamPool(p.paddingRight) : nullptr;
    if (offered)
      gst_pad_add_probe(h->sinkpad,
                        static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PUSH),
                        AddProposedPool, offered, nullptr);
    if (p.align) {
      GstAllocationParams params;
      gst_allocation_params_init(&params);
      params.align = p.align;
      GstAllocator* allocator = gst_allocator_find(nullptr);
      gst_harness_set_propose_allocator(h, allocator, &params);
    }
    if (p.videoMeta) gst_harness_add_propose_allocation_meta(h, GST_VIDEO_META_API_TYPE, nullptr);
    gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=25/1");
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());

    // One frame per 320 samples at 25 fps; each is taken and let go at once,
    // as a sink does. Halfway the frame rate changes, which agrees on the
    // pool again while downstream holds a frame, as a video sink holds the
    // one it shows.
    size_t frames = 0, fresh = 0;
    GstBuffer* shown = nullptr;
    for (int piece = 0; piece < 100; piece++) {
      if (piece == 50) {
        ASSERT_NE(shown, nullptr);
        gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=50/1");
      }
      if (piece == 60) gst_clear_buffer(&shown);
      ASSERT_EQ(GST_FLOW_OK, gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 320, piece * GST_SECOND / 25)));
      while (GstBuffer* buffer = gst_harness_try_pull(h)) {
        frames++;
        fresh += FirstSeen(buffer);
        ASSERT_NE(buffer->pool, nullptr) << p.what;
        if (offered) EXPECT_EQ(buffer->pool, offered) << p.what << ": downstream's pool";
        else EXPECT_TRUE(GST_IS_VIDEO_BUFFER_POOL(buffer->pool)) << p.what;
        GstVideoMeta* meta = gst_buffer_get_video_meta(buffer);
        EXPECT_EQ(meta != nullptr, p.videoMeta) << p.what;
        const int stride = (320 + p.paddingRight) * 4;
        if (meta) EXPECT_EQ(meta->stride[0], stride) << p.what;

        GstVideoInfo info;
        GstCaps* caps = CurrentVideoCaps(h);
        ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
        gst_caps_unref(caps);
        GstVideoFrame frame;
        ASSERT_TRUE(gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) << p.what;
        const uint8_t* rows = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        if (p.align) EXPECT_EQ(reinterpret_cast<uintptr_t>(rows) & p.align, 0u) << p.what;
        ASSERT_EQ(GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), stride) << p.what;
        EXPECT_EQ(GST_READ_UINT32_LE(rows), frames) << p.what << ": the image carries over";
        int misplaced = 0;
        for (int y = 0; y < 200; y++) misplaced += GST_READ_UINT32_LE(rows + y * stride + 319 * 4) != y + 1u;
        EXPECT_EQ(misplaced, 0) << p.what << ", frame " << frames;
        gst_video_frame_unmap(&frame);
        if (piece == 49) gst_buffer_replace(&shown, buffer);
        gst_buffer_unref(buffer);
      }
    }
    EXPECT_GE(frames, 95u) << p.what;
    EXPECT_LE(fresh, 4u) << p.what << ": " << fresh << " buffers made for " << frames << " frames";
    gst_harness_teardown(h);
    if (offered) {
      EXPECT_FALSE(gst_buffer_pool_is_active(offered)) << p.what << ": let go when the element stops";
      gst_object_unref(offered);
    }
  }
}

// --- frames of other sizes and formats --------------------------------------

// A frame as it left the element: its caps and its planes' visible bytes,
// row by row without a stride's padding.
struct SizedFrame {
  std::string format;
  int width = 0, height = 0;
  guint64 offset = 0;
  bool padded = false;  // some plane's stride is longer than its row
  std::vector<std::vector<uint8_t>> planes;
  uint32_t Bgrx(int x, int y) const { return GST_READ_UINT32_LE(planes[0].data() + (static_cast<size_t>(y) * width + x) * 4); }
};

std::vector<SizedFrame> PullSizedFrames(GstHarness* h) {
  std::vector<SizedFrame> frames;
  while (GstBuffer* buffer = gst_harness_try_pull(h)) {
    GstVideoInfo info;
    GstCaps* caps = CurrentVideoCaps(h);
    EXPECT_TRUE(gst_video_info_from_caps(&info, caps));
    gst_caps_unref(caps);
    GstVideoFrame mapped;
    EXPECT_TRUE(gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ));
    SizedFrame frame;
    frame.format = gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info));
    frame.width = GST_VIDEO_INFO_WIDTH(&info);
    frame.height = GST_VIDEO_INFO_HEIGHT(&info);
    frame.offset = GST_BUFFER_OFFSET(buffer);
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&mapped); p++) {
      const int rowBytes = GST_VIDEO_FRAME_COMP_WIDTH(&mapped, p) * GST_VIDEO_FRAME_COMP_PSTRIDE(&mapped, p);
      const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&mapped, p);
      frame.padded = frame.padded || GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, p) > rowBytes;
      std::vector<uint8_t> plane;
      for (int y = 0; y < rows; y++) {
        const uint8_t* row = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, p)) +
                             static_cast<size_t>(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, p);
        plane.insert(plane.end(), row, row + rowBytes);
      }
      frame.planes.push_back(std::move(plane));
    }
    gst_video_frame_unmap(&mapped);
    gst_buffer_unref(buffer);
    frames.push_back(std::move(frame));
  }
  return frames;
}

// A window resized while playing: downstream asks for another size and
// format, and the element renegotiates from the next buffer on. No frame is
// lost or rendered twice: every renderFrame reaches downstream, numbered in
// order, each in the size of the caps it went out under; at twice the
// effect's size the image's counter shows that it carried over.
TEST(SizedFrames, RenegotiationWhilePlayingLosesNoFrame) {
  RecordedCalls log;
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=25/1");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  struct Step { int piece; const char* caps; const char* format; int width, height; };
  const Step steps[] = {{0, nullptr, "BGRx", 320, 200},
                        {10, "video/x-raw,width=640,height=400,framerate=25/1", "BGRx", 640, 400},
                        {20, "video/x-raw,format=I420,width=1280,height=720,framerate=25/1", "I420", 1280, 720},
                        {30, "video/x-raw,format=NV12,width=1080,height=1920,framerate=25/1", "NV12", 1080, 1920},
                        {40, "video/x-raw,framerate=25/1", "BGRx", 320, 200}};
  std::vector<SizedFrame> frames;
  std::vector<const Step*> stepOf;
  const Step* current = &steps[0];
  for (int piece = 0; piece < 50; piece++) {
    for (const Step& step : steps)
      if (step.piece == piece && step.caps) {
        gst_harness_set_sink_caps_str(h, step.caps);
        current = &step;
      }
    ASSERT_EQ(GST_FLOW_OK, gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 320, piece * GST_SECOND / 25)));
    for (SizedFrame& frame : PullSizedFrames(h)) {
      frames.push_back(std::move(frame));
      stepOf.push_back(current);
    }
  }
  gst_harness_push_event(h, gst_event_new_eos());
  for (SizedFrame& frame : PullSizedFrames(h)) {
    frames.push_back(std::move(frame));
    stepOf.push_back(current);
  }
  gst_harness_teardown(h);
  const std::string calls = log.Take();
  ASSERT_EQ(frames.size(), static_cast<size_t>(Count(calls, "renderFrame("))) << "a frame rendered but not sent";
  ASSERT_EQ(frames.size(), 50u);  // 16000 samples at 8 kHz, 25 fps
  int seen[5] = {};
  for (size_t n = 0; n < frames.size(); n++) {
    const SizedFrame& frame = frames[n];
    EXPECT_EQ(frame.offset, n) << "frame " << n;
    EXPECT_EQ(frame.format, stepOf[n]->format) << "frame " << n;
    EXPECT_EQ(frame.width, stepOf[n]->width) << "frame " << n;
    EXPECT_EQ(frame.height, stepOf[n]->height) << "frame " << n;
    seen[stepOf[n] - steps]++;
    if (frame.format == "BGRx") EXPECT_EQ(frame.Bgrx(0, 0), n + 1) << "the image carries over, frame " << n;
  }
  for (int step = 0; step < 5; step++) EXPECT_GE(seen[step], 9) << "frames in the caps of step " << step;
}

// `fit` and `filter` change no caps, so they may change while playing and
// take effect from the next frame. 640 x 320 is wider than the effect:
// contain puts it 512 wide between bars, where the frame's last column is
// black; cover enlarges it twice, 60 rows cut off above, and the last
// column shows the image's row numbers (the recording plug-in writes y + 1
// into the last pixel of row y).
TEST(SizedFrames, FitAndFilterChangeWhilePlaying) {
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  gst_util_set_object_arg(G_OBJECT(h->element), "filter", "nearest");
  gst_harness_set_sink_caps_str(h, "video/x-raw,width=640,height=320,framerate=25/1");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  PushAudio(h, kHalfScaleMono, 8000, 1600, 320, 0);
  std::vector<SizedFrame> contain = PullSizedFrames(h);
  ASSERT_FALSE(contain.empty());
  EXPECT_EQ(contain.back().Bgrx(639, 100), 0u) << "a bar";
  EXPECT_EQ(contain.back().Bgrx(575, 0), 1u) << "the effect's last column, its first row";

  gst_util_set_object_arg(G_OBJECT(h->element), "fit", "cover");
  PushAudio(h, kHalfScaleMono, 8000, 1600, 320, GST_SECOND / 5);
  std::vector<SizedFrame> cover = PullSizedFrames(h);
  ASSERT_FALSE(cover.empty());
  for (int y : {0, 1, 100, 319}) EXPECT_EQ(cover.front().Bgrx(639, y), (y + 40) / 2 + 1u) << "row " << y;
  int fit = 0, filter = 0;
  g_object_get(h->element, "fit", &fit, "filter", &filter, nullptr);
  EXPECT_EQ(fit, kFitCover);
  EXPECT_EQ(filter, kFilterNearest);
  gst_harness_teardown(h);
}

GstPadProbeReturn AddPaddedPool(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_ALLOCATION) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_query_parse_allocation(query, &caps, nullptr);
  GstVideoInfo video;
  if (!caps || !gst_video_info_from_caps(&video, caps)) return GST_PAD_PROBE_OK;
  // Rows 64 pixels longer than the frame's, read through a video meta.
  GstBufferPool* pool = gst_video_buffer_pool_new();
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_ALIGNMENT);
  GstVideoAlignment align;
  gst_video_alignment_reset(&align);
  align.padding_right = 64;
  gst_buffer_pool_config_set_video_alignment(config, &align);
  gst_buffer_pool_config_set_params(config, caps, static_cast<guint>(video.size), 2, 0);
  gst_buffer_pool_set_config(pool, config);
  gst_query_add_allocation_pool(query, pool, static_cast<guint>(video.size), 2, 0);
  gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  gst_object_unref(pool);
  return GST_PAD_PROBE_OK;
}

// Every way a frame is drawn writes each plane at the buffer's own stride:
// frames into a pool of padded rows are the frames into plain buffers.
TEST(SizedFrames, FollowTheBuffersStrides) {
  for (const char* caps : {"video/x-raw,format=BGRx,width=480,height=300", "video/x-raw,format=BGRx,width=640,height=400",
                           "video/x-raw,format=I420,width=1920,height=1080", "video/x-raw,format=I420,width=642,height=400",
                           "video/x-raw,format=NV12,width=1080,height=1080", "video/x-raw,format=NV12,width=640,height=400"}) {
    std::vector<SizedFrame> runs[2];
    for (bool padded : {false, true}) {
      GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
      if (padded)
        gst_pad_add_probe(h->sinkpad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PUSH),
                          AddPaddedPool, nullptr, nullptr);
      gst_harness_set_sink_caps_str(h, (std::string(caps) + ",framerate=25/1").c_str());
      gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
      PushAudio(h, kHalfScaleMono, 8000, 1600, 320, 0);
      runs[padded] = PullSizedFrames(h);
      gst_harness_teardown(h);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size()) << caps;
    ASSERT_FALSE(runs[0].empty()) << caps;
    for (size_t n = 0; n < runs[0].size(); n++) {
      EXPECT_TRUE(runs[1][n].padded) << caps << ": the padded pool was not used";
      EXPECT_TRUE(runs[0][n].planes == runs[1][n].planes) << caps << ", frame " << n;
    }
  }
}

// --- what downstream returns ------------------------------------------------

// A downstream that fails once: the first frame after it is armed is
// answered with `flow`, every other one is taken.
struct FailingOnce {
  std::atomic<bool> armed{false};
  std::atomic<int> refused{0};  // frames answered with the flow
  GstFlowReturn flow = GST_FLOW_OK;
};

GstPadProbeReturn FailWhenArmed(GstPad*, GstPadProbeInfo* info, gpointer data) {
  FailingOnce* downstream = static_cast<FailingOnce*>(data);
  if (!downstream->armed.exchange(false)) return GST_PAD_PROBE_OK;
  downstream->refused++;
  gst_buffer_unref(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = nullptr;
  GST_PAD_PROBE_INFO_FLOW_RETURN(info) = downstream->flow;
  return GST_PAD_PROBE_HANDLED;
}

bool HasEos(GstHarness* h) {
  bool eos = false;
  while (GstEvent* event = gst_harness_try_pull_event(h)) {
    eos = eos || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
    gst_event_unref(event);
  }
  return eos;
}

// Frames pushed for an event (a hole's silence, the end of a run at a long
// gap, a new segment or EOS) that downstream refuses stop the stream with
// what it returned: the event fails, no later frame of it is pushed, and the
// next buffer is refused with the same flow return, though downstream would
// take it. A flush starts the stream again.
TEST(Flow, DownstreamsReturnForAGapOrARunsEndStopsTheStream) {
  enum Path { kHole, kLongGap, kSegment, kEos };
  struct Case { const char* what; Path path; GstFlowReturn flow; bool eventFails; };
  for (const Case& c : {Case{"a hole of 300 ms", kHole, GST_FLOW_ERROR, true},
                        Case{"a hole of 300 ms", kHole, GST_FLOW_NOT_NEGOTIATED, true},
                        Case{"a gap of 10 minutes", kLongGap, GST_FLOW_ERROR, true},
                        // A sticky event is stored whatever it met; the next buffer tells.
                        Case{"a new segment", kSegment, GST_FLOW_ERROR, false},
                        Case{"EOS", kEos, GST_FLOW_ERROR, true}}) {
    const std::string what = std::string(c.what) + ", " + gst_flow_get_name(c.flow);
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    FailingOnce downstream;
    downstream.flow = c.flow;
    gst_pad_add_probe(h->sinkpad, GST_PAD_PROBE_TYPE_BUFFER, FailWhenArmed, &downstream, nullptr);
    gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    // Frames 0 to 8 go out while the audio streams; frame 9 is the run's end.
    PushAudio(h, kHalfScaleMono, 8000, 7300, 730, 0);
    ASSERT_EQ(PullFrames(h).size(), 9u) << what;

    downstream.armed = true;
    GstEvent* event = nullptr;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = segment.time = 5 * GST_SECOND;
    switch (c.path) {
      case kHole: event = gst_event_new_gap(GST_SECOND, 300 * GST_MSECOND); break;
      case kLongGap: event = gst_event_new_gap(GST_SECOND, 600 * GST_SECOND); break;
      case kSegment: event = gst_event_new_segment(&segment); break;
      case kEos: event = gst_event_new_eos(); break;
    }
    EXPECT_EQ(gst_harness_push_event(h, event), !c.eventFails) << what;
    EXPECT_EQ(downstream.refused, 1) << what;
    EXPECT_TRUE(PullFrames(h).empty()) << what << ": no frame after the refused one";
    if (c.path == kEos) {
      EXPECT_TRUE(HasEos(h)) << what << ": EOS goes on";
    } else {
      EXPECT_EQ(gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 800, 6 * GST_SECOND)), c.flow) << what;
      EXPECT_TRUE(PullFrames(h).empty()) << what;
    }

    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start())) << what;
    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE))) << what;
    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&segment))) << what;
    PushAudio(h, kHalfScaleMono, 8000, 2000, 1000, 5 * GST_SECOND);
    EXPECT_EQ(PullFrames(h).size(), 2u) << what << ": after a flush the stream goes on";
    gst_harness_teardown(h);
  }
}

// A downstream whose event function refuses every event of one type, the
// others going to the harness's own.
struct RefusingEvents {
  GstEventType type;
  GstPadEventFunction own;
};

gboolean RefuseEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
  auto* refusing = static_cast<RefusingEvents*>(g_object_get_data(G_OBJECT(pad), "refusing-events"));
  if (GST_EVENT_TYPE(event) == refusing->type) {
    gst_event_unref(event);
    return FALSE;
  }
  return refusing->own(pad, parent, event);
}

// What downstream returns for the events the element sends on reaches
// upstream as a flow, kept like that of frames pushed for an event: a gap
// (which pushes no frame when it has no duration) refused by a downstream
// that fails it, flushes or is not linked; EOS refused; and NOT_NEGOTIATED
// for the old run's last frames at a new rate. The event fails (but the
// caps, which are sticky: stored whatever they met), the next buffer is
// refused with the kept flow though downstream would take it again, and a
// flush starts the stream again.
TEST(Flow, WhatDownstreamReturnsForAGapEosOrTheOldRunsEndIsKept) {
  enum Refusal { kFailsEvent, kFlushes, kUnlinked, kFailsFrame };
  struct Case { const char* what; Refusal refusal; GstEventType event; GstFlowReturn flow; };
  for (const Case& c : {Case{"a gap downstream fails", kFailsEvent, GST_EVENT_GAP, GST_FLOW_ERROR},
                        Case{"a gap while downstream flushes", kFlushes, GST_EVENT_GAP, GST_FLOW_FLUSHING},
                        Case{"a gap with nothing linked", kUnlinked, GST_EVENT_GAP, GST_FLOW_NOT_LINKED},
                        Case{"EOS downstream fails", kFailsEvent, GST_EVENT_EOS, GST_FLOW_ERROR},
                        Case{"a new rate, the old run's end not negotiated", kFailsFrame, GST_EVENT_CAPS,
                             GST_FLOW_NOT_NEGOTIATED}}) {
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    FailingOnce downstream;
    downstream.flow = c.flow;
    gst_pad_add_probe(h->sinkpad, GST_PAD_PROBE_TYPE_BUFFER, FailWhenArmed, &downstream, nullptr);
    gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    PushAudio(h, kHalfScaleMono, 8000, 7300, 730, 0);
    ASSERT_EQ(PullFrames(h).size(), 9u) << c.what;

    RefusingEvents refusing = {c.event, GST_PAD_EVENTFUNC(h->sinkpad)};
    GstPad* src = gst_element_get_static_pad(h->element, "src");
    switch (c.refusal) {
      case kFailsEvent:
        g_object_set_data(G_OBJECT(h->sinkpad), "refusing-events", &refusing);
        gst_pad_set_event_function(h->sinkpad, RefuseEvent);
        break;
      case kFlushes: gst_pad_set_active(h->sinkpad, FALSE); break;
      case kUnlinked: gst_pad_unlink(src, h->sinkpad); break;
      case kFailsFrame: downstream.armed = true; break;
    }
    GstEvent* event = nullptr;
    if (c.event == GST_EVENT_GAP) event = gst_event_new_gap(GST_SECOND, GST_CLOCK_TIME_NONE);
    if (c.event == GST_EVENT_EOS) event = gst_event_new_eos();
    if (c.event == GST_EVENT_CAPS) {
      GstCaps* caps = gst_caps_from_string(AudioCaps(kHalfScaleMono, 16000).c_str());
      event = gst_event_new_caps(caps);
      gst_caps_unref(caps);
    }
    EXPECT_EQ(gst_harness_push_event(h, event), c.event == GST_EVENT_CAPS) << c.what;
    // Downstream takes everything again.
    switch (c.refusal) {
      case kFailsEvent: gst_pad_set_event_function(h->sinkpad, refusing.own); break;
      case kFlushes: gst_pad_set_active(h->sinkpad, TRUE); break;
      case kUnlinked: ASSERT_EQ(gst_pad_link(src, h->sinkpad), GST_PAD_LINK_OK); break;
      case kFailsFrame: EXPECT_EQ(downstream.refused, 1) << c.what; break;
    }
    gst_object_unref(src);
    PullFrames(h);
    // A new stream ends the sink pad's own EOS, so that a buffer reaches the element again.
    if (c.event == GST_EVENT_EOS) EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_stream_start("again"))) << c.what;
    const int rate = c.event == GST_EVENT_CAPS ? 16000 : 8000;
    EXPECT_EQ(gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, rate, 2 * GST_SECOND)), c.flow) << c.what;
    EXPECT_TRUE(PullFrames(h).empty()) << c.what << ": no frame once the stream stopped";

    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    segment.start = segment.time = 5 * GST_SECOND;
    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_flush_start())) << c.what;
    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_flush_stop(TRUE))) << c.what;
    EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&segment))) << c.what;
    PushAudio(h, kHalfScaleMono, rate, rate / 5, rate / 10, 5 * GST_SECOND);
    EXPECT_EQ(PullFrames(h).size(), 2u) << c.what << ": after a flush the stream goes on";
    gst_harness_teardown(h);
  }
}

// --- time in real pipelines ------------------------------------------------

// What a source does to the timeline: audio of `length` from `time` (the
// half-scale tone, in pieces of 100 ms, the first marked as a discontinuity
// when `discontinuity`), or a gap event.
struct TimelineStep {
  enum Kind { kAudio, kGap } kind;
  GstClockTime time, length;
  bool discontinuity;
};

TimelineStep AudioAt(double seconds, double length, bool discontinuity = false) {
  return {TimelineStep::kAudio, static_cast<GstClockTime>(seconds * GST_SECOND),
          static_cast<GstClockTime>(length * GST_SECOND), discontinuity};
}
TimelineStep GapAt(double seconds, GstClockTime length) {
  return {TimelineStep::kGap, static_cast<GstClockTime>(seconds * GST_SECOND), length, false};
}

long PeakMemoryKb() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// 48 kHz, 10 frames per second. A hole becomes silence and the frames keep
// time with the buffers; a jump back or past 5 s starts a new run at the
// buffer's time; a long gap ends the run without holding its samples.
TEST(Timeline, FramesKeepTimeWithTheBuffersThroughHolesJumpsAndGaps) {
  const int rate = 48000;
  struct Case {
    const char* what;
    std::vector<TimelineStep> steps;
    size_t frames;
    GstClockTime firstAfterBreak;  // the pts of the frame after the first break in 100 ms steps; 0: none
    int silentFrame;               // a frame inside a hole, which must show silence; -1: none
  };
  const GstClockTime kNone = 0;
  for (const Case& c : std::vector<Case>{
           {"a discontinuity with a jump", {AudioAt(0, 1), AudioAt(1.5, 1, true)}, 25, kNone, 12},
           {"five holes of 500 ms in 10 s",
            {AudioAt(0, 1), AudioAt(1.5, 1.5), AudioAt(3.5, 1.5), AudioAt(5.5, 1.5), AudioAt(7.5, 1.5),
             AudioAt(9.5, 0.5)},
            100, kNone, 92},
           {"a jump back", {AudioAt(0, 1), AudioAt(0.5, 1, true)}, 20, GST_SECOND / 2, -1},
           {"a jump past 5 s", {AudioAt(0, 1), AudioAt(7, 1)}, 20, 7 * GST_SECOND, -1},
           {"a gap of 10 minutes", {AudioAt(0, 1), GapAt(1, 600 * GST_SECOND), AudioAt(601, 1)}, 20,
            601 * GST_SECOND, -1},
           {"a gap of 1e18 ns", {AudioAt(0, 1), GapAt(1, 1000000000000000000ull)}, 10, kNone, -1},
           {"a gap of 300 ms", {AudioAt(0, 1), GapAt(1, 300 * GST_MSECOND), AudioAt(1.3, 0.7)}, 20, kNone, 11}}) {
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, rate).c_str());
    // Frames are taken as they come, so that what the harness holds does not
    // count as the element's memory.
    std::vector<Frame> frames;
    const long memoryBefore = PeakMemoryKb();
    for (const TimelineStep& step : c.steps) {
      std::vector<Frame> more = PullFrames(h);
      frames.insert(frames.end(), more.begin(), more.end());
      if (step.kind == TimelineStep::kGap) {
        EXPECT_TRUE(gst_harness_push_event(h, gst_event_new_gap(step.time, step.length))) << c.what;
        continue;
      }
      const size_t samples = gst_util_uint64_scale(step.length, rate, GST_SECOND);
      for (size_t done = 0; done < samples; done += rate / 10) {
        GstBuffer* buffer = MakeAudioBuffer(kHalfScaleMono, std::min<size_t>(rate / 10, samples - done),
                                            step.time + gst_util_uint64_scale(done, GST_SECOND, rate));
        if (done == 0 && step.discontinuity) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        ASSERT_EQ(GST_FLOW_OK, gst_harness_push(h, buffer)) << c.what;
      }
    }
    gst_harness_push_event(h, gst_event_new_eos());
    EXPECT_LT(PeakMemoryKb() - memoryBefore, 16 * 1024) << c.what << ": memory grew with the hole";
    std::vector<Frame> more = PullFrames(h);
    frames.insert(frames.end(), more.begin(), more.end());
    EXPECT_EQ(frames.size(), c.frames) << c.what;
    // Frames go in 100 ms steps from the first, except at a new run.
    GstClockTime breakAt = kNone;
    for (size_t n = 1; n < frames.size(); n++) {
      if (frames[n].pts == frames[n - 1].pts + 100 * GST_MSECOND) continue;
      if (breakAt == kNone) breakAt = frames[n].pts;
    }
    EXPECT_EQ(breakAt, c.firstAfterBreak) << c.what;
    if (c.silentFrame >= 0 && static_cast<size_t>(c.silentFrame) < frames.size()) {
      EXPECT_EQ(frames[c.silentFrame].pts, c.silentFrame * 100 * GST_MSECOND) << c.what;
      EXPECT_EQ(frames[c.silentFrame].pixel[1], 128u) << c.what << ": the hole is silence";
      EXPECT_EQ(frames[c.silentFrame].pixel[2], 128u) << c.what << ": the hole is silence";
    }
    ASSERT_FALSE(frames.empty()) << c.what;
    EXPECT_EQ(frames.back().pixel[0], frames.size()) << c.what << ": every frame rendered once, in order";
    gst_harness_teardown(h);
  }
}

// Played backwards, the audio would draw other pictures than forwards: the
// element says so with an error instead of stamping frames outside the
// segment. A rate outside 8 to 192 kHz is not negotiated.
TEST(Timeline, ReverseSegmentsAndUnusableRatesAreRefused) {
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_TIME);
  segment.rate = -1.0;
  segment.stop = 10 * GST_SECOND;
  gst_harness_push_event(h, gst_event_new_segment(&segment));
  EXPECT_NE(GST_FLOW_OK, gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 8000, 0)));
  EXPECT_EQ(gst_harness_try_pull(h), nullptr);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  ASSERT_NE(message, nullptr);
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  EXPECT_NE(std::string(error->message).find("reverse playback"), std::string::npos) << error->message;
  g_error_free(error);
  gst_message_unref(message);
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);

  h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 1).c_str());
  EXPECT_EQ(GST_FLOW_NOT_NEGOTIATED, gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 1000, 0)));
  EXPECT_EQ(gst_harness_try_pull(h), nullptr);
  gst_harness_teardown(h);
}

// A live pipeline as vortafen-live builds it: frames to an appsink that syncs
// to the clock and drops what is later than one frame. A live source that
// loses 300 ms (pulsesrc overrunning) stamps its next buffer 300 ms on; the
// frames after that must be on time again, not 300 ms late for ever.
struct LiveFrames {
  std::mutex lock;
  std::vector<GstClockTime> shown;  // pts of each frame the sink handed over
};

GstFlowReturn TakeShownFrame(GstAppSink* sink, gpointer data) {
  LiveFrames* frames = static_cast<LiveFrames*>(data);
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_ERROR;
  std::lock_guard<std::mutex> hold(frames->lock);
  frames->shown.push_back(GST_BUFFER_PTS(gst_sample_get_buffer(sample)));
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

TEST(Timeline, ALiveSourceThatLosesAudioIsOnTimeAgainWithinASecond) {
  InitGstreamer();
  const int rate = 48000, pieceMs = 20;
  const GstClockTime lossStart = GST_SECOND, loss = 300 * GST_MSECOND, end = 3 * GST_SECOND + loss;
  GstElement* pipeline = gst_pipeline_new("live");
  GstElement* source = gst_element_factory_make("appsrc", nullptr);
  GstElement* effect = MakeElement(FIXTURE_RECORDING);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  ASSERT_TRUE(source && sink);
  GstCaps* audioCaps = gst_caps_from_string(AudioCaps(kHalfScaleMono, rate).c_str());
  g_object_set(source, "caps", audioCaps, "is-live", TRUE, "format", GST_FORMAT_TIME, "min-latency",
               static_cast<gint64>(pieceMs * GST_MSECOND), nullptr);
  gst_caps_unref(audioCaps);
  GstCaps* videoCaps = gst_caps_from_string("video/x-raw,framerate=25/1");
  g_object_set(sink, "caps", videoCaps, "sync", TRUE, "max-lateness", static_cast<gint64>(40 * GST_MSECOND),
               "qos", TRUE, nullptr);
  gst_caps_unref(videoCaps);
  LiveFrames frames;
  GstAppSinkCallbacks callbacks = {};
  callbacks.new_sample = TakeShownFrame;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &frames, nullptr);
  gst_bin_add_many(GST_BIN(pipeline), source, effect, sink, nullptr);
  ASSERT_TRUE(gst_element_link_many(source, effect, sink, nullptr));
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

  // Each piece goes in when the clock reaches its end, as a capture device
  // delivers it; the pieces of the loss never come.
  GstClock* clock = gst_pipeline_get_clock(GST_PIPELINE(pipeline));
  const GstClockTime base = gst_element_get_base_time(pipeline);
  bool afterLoss = false;
  for (GstClockTime pts = 0; pts < end; pts += pieceMs * GST_MSECOND) {
    if (pts >= lossStart && pts < lossStart + loss) continue;
    GstClockID due = gst_clock_new_single_shot_id(clock, base + pts + pieceMs * GST_MSECOND);
    gst_clock_id_wait(due, nullptr);
    gst_clock_id_unref(due);
    GstBuffer* buffer = MakeAudioBuffer(kHalfScaleMono, rate * pieceMs / 1000, pts);
    GST_BUFFER_DURATION(buffer) = pieceMs * GST_MSECOND;
    if (pts >= lossStart && !afterLoss) {
      GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
      afterLoss = true;
    }
    ASSERT_EQ(GST_FLOW_OK, gst_app_src_push_buffer(GST_APP_SRC(source), buffer));
  }
  gst_object_unref(clock);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);

  // The second from one second after the loss: 25 frames are due in it. A
  // loaded machine may miss a few; frames 300 ms late would all be dropped.
  const GstClockTime from = lossStart + loss + GST_SECOND, to = from + GST_SECOND;
  int onTime = 0;
  for (GstClockTime pts : frames.shown) onTime += pts >= from && pts < to;
  EXPECT_GE(onTime, 20) << "of 25 frames due between " << from / GST_MSECOND << " and " << to / GST_MSECOND << " ms";
}

// --- the input -------------------------------------------------------------

TEST(Input, ChosenByFullNameOrFirstWordInAnyCase) {
  struct Case { const char* input; int selector; };
  for (Case c : {Case{nullptr, 1}, Case{"sample", 1}, Case{"Sample Signal", 1}, Case{"spectre", 2},
                 Case{"SPECTRE", 2}, Case{"spectre signal", 2}}) {
    RecordedCalls log;
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING, c.input), "sink", "src");
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    PushAudio(h, kHalfScaleMono, 8000, 2000, 2000, 0);
    gst_harness_teardown(h);
    std::string calls = log.Take();
    std::string want = "renderFrame(" + std::to_string(c.selector) + ")";
    EXPECT_EQ(Count(calls, "renderFrame("), 5) << calls;  // 25 fps: 320 n + 512 <= 2000
    EXPECT_EQ(Count(calls, want), 5) << (c.input ? c.input : "default") << ": " << calls;
  }
}

// `input` is an enumeration of our effect's two inputs, set by nick or by
// the table's text as gst-launch-1.0 sets it; `input-name` takes any name,
// and `input` then reads "other".
TEST(Input, AnEnumerationOfOurInputsBesideAFreeName) {
  GstElement* element = MakeElement(FIXTURE_RECORDING);
  GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "input");
  ASSERT_TRUE(G_IS_PARAM_SPEC_ENUM(param));
  struct Case { const char* set; const char* property; int value; const char* name; };
  for (Case c : {Case{"spectre", "input", 2, "spectre"}, Case{"sample signal", "input", 1, "sample"},
                 Case{"Spectre Signal", "input-name", 2, "Spectre Signal"},
                 Case{"colour signal", "input-name", 0, "colour signal"},
                 Case{"other", "input", 0, "colour signal"}}) {  // "other" keeps the name
    gst_util_set_object_arg(G_OBJECT(element), c.property, c.set);
    int value = -1;
    gchar* name = nullptr;
    g_object_get(element, "input", &value, "input-name", &name, nullptr);
    EXPECT_EQ(value, c.value) << c.set;
    EXPECT_STREQ(name, c.name) << c.set;
    g_free(name);
  }
  gst_object_unref(element);
}

TEST(Input, ChangesWhilePlaying) {
  RecordedCalls log;
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  PushAudio(h, kHalfScaleMono, 8000, 1000, 1000, 0);
  g_object_set(h->element, "input-name", "Spectre", nullptr);
  PushAudio(h, kHalfScaleMono, 8000, 1000, 1000, GST_SECOND / 8);
  gst_harness_teardown(h);
  EXPECT_NE(log.Take().find("renderFrame(1) renderFrame(1) renderFrame(2) renderFrame(2) renderFrame(2) "),
            std::string::npos);
}

// --- properties while a stream runs -----------------------------------------

struct BusMessages {
  int errors = 0, warnings = 0;
  std::string warning;  // the last one's text
};

BusMessages Drain(GstBus* bus) {
  BusMessages seen;
  while (GstMessage* message =
             gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_WARNING))) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      seen.errors++;
    } else {
      GError* error = nullptr;
      gst_message_parse_warning(message, &error, nullptr);
      seen.warning = error->message;
      seen.warnings++;
      g_error_free(error);
    }
    gst_message_unref(message);
  }
  return seen;
}

// The plug-in's files are read when it loads, on the way to PAUSED: set
// later, they are refused with a warning on the bus and read back what
// runs, and the stream goes on with it. In READY they are taken again.
TEST(Properties, PluginAndWineHostAreRefusedWhileAStreamRuns) {
  struct Case { const char* property; const char* runs; };
  for (const Case& c : {Case{"plugin", FIXTURE_RECORDING}, Case{"wine-host", nullptr}}) {
    GParamSpec* param = g_object_class_find_property(G_OBJECT_CLASS(g_type_class_peek(GST_TYPE_VORTAFEN)), c.property);
    ASSERT_NE(param, nullptr);
    EXPECT_TRUE(param->flags & GST_PARAM_MUTABLE_READY) << c.property << ": gst-inspect-1.0 says so";

    RecordedCalls log;
    GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
    GstBus* bus = gst_bus_new();
    gst_element_set_bus(h->element, bus);
    gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
    PushAudio(h, kHalfScaleMono, 8000, 1000, 1000, 0);
    g_object_set(h->element, c.property, FIXTURE_OTHER_INPUTS, nullptr);
    gchar* value = nullptr;
    g_object_get(h->element, c.property, &value, nullptr);
    EXPECT_STREQ(value, c.runs) << c.property;
    g_free(value);
    BusMessages seen = Drain(bus);
    EXPECT_EQ(seen.errors, 0) << c.property;
    EXPECT_EQ(seen.warnings, 1) << c.property;
    EXPECT_NE(seen.warning.find(std::string(c.property) + " is set in READY or NULL only"), std::string::npos)
        << seen.warning;
    PushAudio(h, kHalfScaleMono, 8000, 1000, 1000, GST_SECOND / 8);
    EXPECT_EQ(PullFrames(h).size(), 5u) << c.property << ": the stream goes on";

    ASSERT_NE(gst_element_set_state(h->element, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    g_object_set(h->element, c.property, FIXTURE_OTHER_INPUTS, nullptr);
    g_object_get(h->element, c.property, &value, nullptr);
    EXPECT_STREQ(value, FIXTURE_OTHER_INPUTS) << c.property << " in READY";
    g_free(value);
    EXPECT_EQ(Drain(bus).warnings, 0) << c.property;
    gst_element_set_bus(h->element, nullptr);
    gst_object_unref(bus);
    gst_harness_teardown(h);
    std::string calls = log.Take();
    EXPECT_EQ(Count(calls, "Initialize"), 1) << calls;
    EXPECT_EQ(Count(calls, "renderFrame(1)"), 5) << calls;
  }
}

// --- the gain ----------------------------------------------------------------

// A control source drives the gain through time, and each frame takes the
// value at its own time: 1 until 500 ms, then 0.25, so the half-scale
// waveform byte 192 becomes floor(128 + 128 * 0.125) = 144.
TEST(Gain, IsControllableAndEachFrameTakesItsValueAtItsTime) {
  GstElement* element = MakeElement(FIXTURE_RECORDING);
  GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "gain");
  ASSERT_NE(param, nullptr);
  EXPECT_TRUE(param->flags & GST_PARAM_CONTROLLABLE);
  GstControlSource* values = gst_interpolation_control_source_new();
  g_object_set(values, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
  gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(values), 0, 1.0);
  gst_timed_value_control_source_set(GST_TIMED_VALUE_CONTROL_SOURCE(values), GST_SECOND / 2, 0.25);
  ASSERT_TRUE(gst_object_add_control_binding(
      GST_OBJECT(element), gst_direct_control_binding_new_absolute(GST_OBJECT(element), "gain", values)));
  gst_object_unref(values);

  GstHarness* h = gst_harness_new_with_element(element, "sink", "src");
  gst_harness_set_sink_caps_str(h, "video/x-raw,framerate=10/1");
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  PushAudio(h, kHalfScaleMono, 8000, 8000, 800, 0);
  gst_harness_push_event(h, gst_event_new_eos());
  std::vector<Frame> frames = PullFrames(h);
  ASSERT_EQ(frames.size(), 10u);
  for (size_t n = 1; n < frames.size(); n++)  // frame 0's sampleSignal[0] is before the audio
    EXPECT_EQ(frames[n].pixel[1], n < 5 ? 192u : 144u) << "frame " << n;
  gst_harness_teardown(h);
}

// --- bad set-ups -----------------------------------------------------------

struct StartResult {
  bool failed;
  std::string message;  // of the one error on the bus
  int errors;
};

// Starts the element as an application does and collects the bus's errors.
StartResult Start(GstElement* element) {
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(element, bus);
  StartResult result = {gst_element_set_state(element, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE, "", 0};
  while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    result.message = error->message;
    result.errors++;
    g_error_free(error);
    gst_message_unref(message);
  }
  gst_element_set_state(element, GST_STATE_NULL);
  gst_element_set_bus(element, nullptr);
  gst_object_unref(bus);
  gst_object_unref(element);
  return result;
}

std::string TemporaryFile(const char* name) {
  std::string path = std::string(::testing::TempDir()) + name;
  std::ofstream(path) << "not a program\n";
  return path;
}

// --- what the loaded plug-in says of itself --------------------------------

std::vector<std::string> InputNames(GstElement* element, bool* set) {
  gchar** names = nullptr;
  g_object_get(element, "input-names", &names, nullptr);
  *set = names != nullptr;
  std::vector<std::string> list;
  for (gchar** name = names; name && *name; name++) list.push_back(*name);
  g_strfreev(names);
  return list;
}

std::string TextProperty(GstElement* element, const char* property) {
  gchar* text = nullptr;
  g_object_get(element, property, &text, nullptr);
  std::string value = text ? text : "(unset)";
  g_free(text);
  return value;
}

// One state change to PAUSED and back, its errors drained; true when it reached PAUSED.
bool PauseAndStop(GstElement* element) {
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(element, bus);
  const bool paused = gst_element_set_state(element, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
  while (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) gst_message_unref(message);
  gst_element_set_state(element, GST_STATE_NULL);
  gst_element_set_bus(element, nullptr);
  gst_object_unref(bus);
  return paused;
}

TEST(Loaded, NamesAndTextsAreReadOnlyAndUnsetBeforeALoad) {
  GstElement* element = MakeElement(FIXTURE_RECORDING);
  for (const char* property : {"input-names", "effect-name", "effect-description", "effect-status", "effect-author",
                               "effect-group", "effect-maker", "effect-email", "effect-web-page"}) {
    GParamSpec* param = g_object_class_find_property(G_OBJECT_GET_CLASS(element), property);
    ASSERT_NE(param, nullptr) << property;
    EXPECT_TRUE(param->flags & G_PARAM_READABLE) << property;
    EXPECT_FALSE(param->flags & G_PARAM_WRITABLE) << property;
  }
  bool set = true;
  EXPECT_TRUE(InputNames(element, &set).empty());
  EXPECT_FALSE(set);
  EXPECT_EQ(TextProperty(element, "effect-name"), "(unset)");
  gst_object_unref(element);
}

TEST(Loaded, NamesAndTextsComeFromTheLoadedPlugIn) {
  GstElement* element = MakeElement(FIXTURE_RECORDING);
  ASSERT_TRUE(PauseAndStop(element));
  bool set = false;
  EXPECT_EQ(InputNames(element, &set), (std::vector<std::string>{"sample signal", "spectre signal"}));
  EXPECT_TRUE(set);
  // The fixture's texts, each its own, so a text under the wrong property shows.
  struct { const char* property; const char* text; } texts[] = {
      {"effect-name", "Fixture"},
      {"effect-description", "records the host's calls"},
      {"effect-status", "a status"},
      {"effect-author", "an author"},
      {"effect-group", "a group"},
      {"effect-maker", "a maker"},
      {"effect-email", "fixture@brimtoll.example"},
      {"effect-web-page", "https://brimtoll.example/fixture"},
  };
  for (const auto& t : texts) EXPECT_EQ(TextProperty(element, t.property), t.text) << t.property;
  gst_object_unref(element);
}

// An application whose input is refused learns the inputs there are from
// the plug-in that refused it, without loading it again.
TEST(Loaded, KeptWhenTheInputIsRefusedAndClearedByAFailedLoad) {
  RecordedCalls calls;
  GstElement* element = MakeElement(FIXTURE_RECORDING, "colour");
  EXPECT_FALSE(PauseAndStop(element));
  EXPECT_EQ(Count(calls.Take(), "Initialize"), 1);
  bool set = false;
  EXPECT_EQ(InputNames(element, &set), (std::vector<std::string>{"sample signal", "spectre signal"}));
  EXPECT_EQ(TextProperty(element, "effect-name"), "Fixture");

  // Another plug-in refuses it too: its own names replace the first one's.
  g_object_set(element, "plugin", FIXTURE_OTHER_INPUTS, "input-name", "sample", nullptr);
  EXPECT_FALSE(PauseAndStop(element));
  EXPECT_EQ(InputNames(element, &set), (std::vector<std::string>{"colour signal"}));

  // A file that does not load leaves nothing of the one before.
  g_object_set(element, "plugin", FIXTURE_NOT_A_LIBRARY, nullptr);
  EXPECT_FALSE(PauseAndStop(element));
  EXPECT_TRUE(InputNames(element, &set).empty());
  EXPECT_FALSE(set);
  EXPECT_EQ(TextProperty(element, "effect-name"), "(unset)");
  gst_object_unref(element);
}

TEST(BadSetUp, EachGivesOneErrorMessage) {
  const std::string fakeDll = TemporaryFile("vortafen-fake.dll");
  struct Case { std::string plugin, input, wineHost, says; };
  for (const Case& c : std::vector<Case>{
           {FIXTURE_NOT_A_LIBRARY, "", "", "does not load as a plug-in"},
           {FIXTURE_NO_INITIALIZE, "", "", "has no \"Initialize\" export"},
           {FIXTURE_BAD_TABLES, "", "", "hands out incomplete plug-in tables"},
           {FIXTURE_NO_INSTANCE, "", "", "could not make an effect instance"},
           {FIXTURE_OTHER_INPUTS, "", "", "no input named \"sample\" (it has \"colour signal\")"},
           {FIXTURE_RECORDING, "spectrum", "", "no input named \"spectrum\" (it has \"sample signal\", \"spectre signal\")"},
           {FIXTURE_RECORDING, "signal", "", "no input named \"signal\""},
           {"/nonexistent/libvortafen.so", "", "", "/nonexistent/libvortafen.so: no such file"},
           {"/tmp", "", "", "/tmp: is a folder, not a plug-in file"},
           {"/dev/null", "", "", "/dev/null: is a device, not a plug-in file"},
           {fakeDll, "", "/nonexistent/host.exe", "/nonexistent/host.exe: no such file"}}) {
    GstElement* element = MakeElement(c.plugin.c_str(), c.input.empty() ? nullptr : c.input.c_str());
    if (!c.wineHost.empty()) g_object_set(element, "wine-host", c.wineHost.c_str(), nullptr);
    StartResult result = Start(element);
    EXPECT_TRUE(result.failed) << c.plugin;
    EXPECT_EQ(result.errors, 1) << c.plugin;
    EXPECT_NE(result.message.find(c.says), std::string::npos) << c.plugin << ": " << result.message;
  }
  unlink(fakeDll.c_str());
}

// "" names no file: an error when the stream starts, as the preview refuses
// an empty --plugin=, and not the default. Unset (null) is the default.
TEST(BadSetUp, AnEmptyPathIsAnError) {
  for (const char* property : {"plugin", "wine-host"}) {
    GstElement* element = MakeElement(FIXTURE_RECORDING);
    gst_util_set_object_arg(G_OBJECT(element), property, "");  // as gst-launch-1.0 sets plugin=""
    gchar* value = nullptr;
    g_object_get(element, property, &value, nullptr);
    EXPECT_STREQ(value, "") << property;
    g_free(value);
    StartResult result = Start(element);
    EXPECT_TRUE(result.failed) << property;
    EXPECT_EQ(result.errors, 1) << property;
    EXPECT_NE(result.message.find(std::string("the ") + property + " property is empty"), std::string::npos)
        << result.message;
  }
  GstElement* element = MakeElement("");
  g_object_set(element, "plugin", nullptr, nullptr);
  gchar* value = nullptr;
  g_object_get(element, "plugin", &value, nullptr);
  EXPECT_EQ(value, nullptr) << "null sets the default again";
  g_free(value);
  gst_object_unref(element);
}

TEST(BadSetUp, ADllWithoutWine) {
  const std::string fakeDll = TemporaryFile("vortafen-fake.dll");
  const std::string path = getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  StartResult result = Start(MakeElement(fakeDll.c_str()));
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(result.failed);
  EXPECT_NE(result.message.find("no wine program in PATH"), std::string::npos) << result.message;
  unlink(fakeDll.c_str());
}

TEST(BadSetUp, AWrongInputWhilePlayingStopsTheStream) {
  GstHarness* h = gst_harness_new_with_element(MakeElement(FIXTURE_RECORDING), "sink", "src");
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_harness_set_src_caps_str(h, AudioCaps(kHalfScaleMono, 8000).c_str());
  g_object_set(h->element, "input-name", "colour", nullptr);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  ASSERT_NE(message, nullptr);
  gst_message_unref(message);
  EXPECT_EQ(GST_FLOW_ERROR, gst_harness_push(h, MakeAudioBuffer(kHalfScaleMono, 1000, 0)));
  gst_element_set_bus(h->element, nullptr);
  gst_object_unref(bus);
  gst_harness_teardown(h);
}

}  // namespace
