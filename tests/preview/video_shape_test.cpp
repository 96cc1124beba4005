// The video people post, end to end: frames of any size and fit, a picture
// or the audio file's cover art behind the effect, and the encoder's quality
// settings, each read back from what the tool wrote (PNG frames pixel by
// pixel, MP4s with ffprobe and their boxes).
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "host/soundtrack.h"
#include "preview/audio.h"
#include "preview/composition.h"
#include "tests/preview/mp4_boxes.h"
#include "tests/preview/tool_support.h"

namespace {

std::string root, work;

ToolRun RunCommand(const std::string& command) { return RunShell(work, command, root); }
ToolRun RunTool(const std::vector<std::string>& args) { return RunCommand(ToolCommand(args)); }

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

bool ReadFrame(const std::string& path, Frame* frame) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  const bool read = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
  frame->width = static_cast<int>(image.width);
  frame->height = static_cast<int>(image.height);
  frame->pixels.resize(static_cast<size_t>(frame->width) * frame->height);
  for (size_t i = 0; i < frame->pixels.size(); i++)
    frame->pixels[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
  png_image_free(&image);
  return read;
}

// The smallest rectangle holding every pixel that is not black.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;  // right and bottom: one past
};

Box LitBox(const Frame& frame) {
  Box box;
  for (int y = 0; y < frame.height; y++)
    for (int x = 0; x < frame.width; x++) {
      if (!frame.At(x, y)) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      box.right = std::max(box.right, x + 1);
      box.bottom = y + 1;
    }
  return box;
}

const uint32_t kPictureColour = 0x3060a0;

class VideoShape : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no ffmpeg program here";
    char folder[] = "/tmp/vortafen-preview-shape-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    work = root + "/files";
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(mkdir((work + "/run").c_str(), 0777), 0);
    std::string error;
    ASSERT_TRUE(WriteWav(work + "/clip.wav", AudioClip{SynthesizeSoundtrack(2.0, 44100), 44100}, &error)) << error;
    // A one-colour picture of another shape than any frame, and audio files
    // that carry it, byte for byte, as their cover.
    std::vector<uint8_t> rgb(48 * 36 * 3);
    for (size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<uint8_t>(kPictureColour >> (16 - 8 * (i % 3)));
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 48;
    image.height = 36;
    image.format = PNG_FORMAT_RGB;
    ASSERT_TRUE(png_image_write_to_file(&image, (work + "/picture.png").c_str(), 0, rgb.data(), 0, nullptr));
    const std::string ffmpeg = "ffmpeg -hide_banner -nostdin -loglevel error -y ";
    ToolRun made = RunCommand(
        ffmpeg + "-i picture.png -q:v 2 picture.jpg && " + ffmpeg +
        "-i clip.wav -i picture.png -map 0 -map 1 -c:a libmp3lame -c:v copy -disposition:v attached_pic cover.mp3 && " +
        ffmpeg + "-i clip.wav -i picture.png -map 0 -map 1 -c:a flac -c:v copy -disposition:v attached_pic cover.flac");
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }
  static void TearDownTestSuite() {
    if (!root.empty()) system(("rm -rf " + Quote(root)).c_str());
  }
  void TearDown() override { system(("rm -rf " + Quote(work + "/run") + "/*").c_str()); }
};

// The recording plug-in's first image is black but for its top-left pixel
// and its last column (the rows' numbers): the lit box is where the effect
// lies, and its last column's values say which of its rows are in the frame.
struct SizeRow {
  const char* size;
  const char* fit;
  int width, height;
  Box lit;
  int firstRow, lastRow;  // the effect's rows at the frame's top and bottom edge, from 1
};

class Sizes : public VideoShape, public testing::WithParamInterface<SizeRow> {};

TEST_P(Sizes, PutTheEffectWhereTheFitSays) {
  const SizeRow& row = GetParam();
  ToolRun run = RunTool({"clip.wav", "-q", "--plugin", FIXTURE_RECORDING, "--frames", "1", "--size", row.size,
                         "--fit", row.fit, "--filter", "nearest", "--out", "run/frames/"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find(std::to_string(row.width) + "x" + std::to_string(row.height)), std::string::npos)
      << run.out;
  Frame frame;
  ASSERT_TRUE(ReadFrame(work + "/run/frames/frame-00000.png", &frame));
  ASSERT_EQ(frame.width, row.width);
  ASSERT_EQ(frame.height, row.height);
  const Box lit = LitBox(frame);
  EXPECT_EQ(lit.left, row.lit.left);
  EXPECT_EQ(lit.top, row.lit.top);
  EXPECT_EQ(lit.right, row.lit.right);
  EXPECT_EQ(lit.bottom, row.lit.bottom);
  // Blue holds the row's number.
  EXPECT_NEAR(static_cast<int>(frame.At(lit.right - 1, std::max(lit.top, 0)) & 255), row.firstRow, 1);
  EXPECT_NEAR(static_cast<int>(frame.At(lit.right - 1, lit.bottom - 1) & 255), row.lastRow, 1);
}

const SizeRow kSizeRows[] = {
    SizeRow{"1080p", "contain", 1920, 1080, {96, 0, 1824, 1080}, 1, 200},
    // 1200 lines high, 60 cut off above and below: rows 11 to 190
    // show, and the top-left pixel is gone with row 1.
    SizeRow{"1080p", "cover", 1920, 1080, {1914, 0, 1920, 1080}, 11, 190},
    SizeRow{"vertical", "contain", 1080, 1920, {0, 622, 1080, 1298}, 1, 200},
    SizeRow{"square", "contain", 1080, 1080, {0, 202, 1080, 878}, 1, 200},
    SizeRow{"4k", "contain", 3840, 2160, {192, 0, 3648, 2160}, 1, 200},
    SizeRow{"640x300", "cover", 640, 300, {638, 0, 640, 300}, 26, 175},
    // The effect at x = 1: an odd place, which would split the chroma's
    // pixel pairs, so the MP4 composes this frame in RGB first.
    SizeRow{"642x400", "contain", 642, 400, {1, 0, 641, 400}, 1, 200}};

INSTANTIATE_TEST_SUITE_P(VideoShape, Sizes, testing::ValuesIn(kSizeRows));

// The same frames as an MP4, decoded: the effect goes into the encoder's
// picture at its place over bars drawn once, and the picture must show what
// the PNG frames show, up to the encoder's rounding (4:2:0 halves the colour
// at an edge that falls on an odd pixel): the same lit box, the rows'
// numbers in the last column, and bars that stay black in every frame.
class SizesInMp4 : public VideoShape, public testing::WithParamInterface<SizeRow> {};

// The box of the pixels brighter than the encoder's noise around black.
Box BrightBox(const Frame& frame) {
  Box box;
  for (int y = 0; y < frame.height; y++)
    for (int x = 0; x < frame.width; x++) {
      const uint32_t pixel = frame.At(x, y);
      if (std::max({pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255}) <= 24) continue;
      if (box.left < 0 || x < box.left) box.left = x;
      if (box.top < 0) box.top = y;
      box.right = std::max(box.right, x + 1);
      box.bottom = y + 1;
    }
  return box;
}

TEST_P(SizesInMp4, ShowTheEffectWhereThePngFramesDo) {
  const SizeRow& row = GetParam();
  // Three frames: the bars of the later ones are the ones drawn only once.
  const int frames = 3;
  std::vector<std::string> args = {"clip.wav", "-q", "--plugin", FIXTURE_RECORDING, "--frames",
                                   std::to_string(frames), "--size", row.size, "--fit", row.fit,
                                   "--filter", "nearest", "--out"};
  args.push_back("run/x.mp4");
  ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  args.back() = "run/frames/";
  run = RunTool(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ToolRun decoded = RunCommand("ffmpeg -v error -i run/x.mp4 -start_number 0 run/f-%d.png");
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  const FrameLayout layout =
      PlanFrameLayout(row.width, row.height, std::string(row.fit) == "cover" ? kFitCover : kFitContain, kFilterNearest);
  for (int index = 0; index < frames; index++) {
    SCOPED_TRACE("frame " + std::to_string(index));
    Frame mp4, png;
    char name[40];
    snprintf(name, sizeof name, "/run/frames/frame-%05d.png", index);
    ASSERT_TRUE(ReadFrame(work + name, &png));
    ASSERT_TRUE(ReadFrame(work + "/run/f-" + std::to_string(index) + ".png", &mp4));
    ASSERT_EQ(mp4.width, row.width);
    ASSERT_EQ(mp4.height, row.height);
    // The encoder's blocks that the effect's edge crosses, and its
    // deblocking next to them, may blur a little into a bar: from 20 pixels
    // on (a block and the filter's reach) a bar is black, but for what a
    // key frame's prediction carries down from the effect's bright edge
    // (2 at most, and the same when the frame is composed in RGB first).
    const int margin = 20;
    long strayInBars = 0;
    for (int y = 0; y < mp4.height; y++)
      for (int x = 0; x < mp4.width; x++) {
        const bool nearEffect = x >= layout.left - margin && x < layout.left + layout.effectWidth + margin &&
                                y >= layout.top - margin && y < layout.top + layout.effectHeight + margin;
        const uint32_t pixel = mp4.At(x, y);
        if (!nearEffect && std::max({pixel >> 16 & 255, pixel >> 8 & 255, pixel & 255}) > 4) strayInBars++;
      }
    EXPECT_EQ(strayInBars, 0);
    const Box want = BrightBox(png), got = BrightBox(mp4);
    ASSERT_GE(want.left, 0);
    EXPECT_NEAR(got.left, want.left, 2);
    // Where cover cuts the top, the column's dim first rows decide it, too
    // close to the encoder's noise to compare; their blue is compared below.
    if (row.firstRow == 1) EXPECT_NEAR(got.top, want.top, 2);
    EXPECT_NEAR(got.right, want.right, 2);
    EXPECT_NEAR(got.bottom, want.bottom, 2);
    // Blue holds the row's number in the last column: near its top and its
    // bottom, as in the PNG frame. At an odd place the column's pixels
    // share their colour with a black neighbour's in 4:2:0, half as blue.
    if (layout.left % 2 != 0) continue;
    for (int y : {std::max(row.lit.top, 0) + 1, row.lit.bottom - 2})
      EXPECT_NEAR(static_cast<int>(mp4.At(row.lit.right - 1, y) & 255),
                  static_cast<int>(png.At(row.lit.right - 1, y) & 255), 8)
          << "at row " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(VideoShape, SizesInMp4, testing::ValuesIn(kSizeRows));

// An MP4 at 1080p, with the default (smooth) filter: its size, and its index
// first.
TEST_F(VideoShape, WritesA1080pMp4ThatStreams) {
  ToolRun run = RunTool({"clip.wav", "-q", "--seconds", "0.4", "--size", "1080p", "--out", "run/x.mp4"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto streams = Probe(work + "/run/x.mp4", root);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["width"], "1920");
  EXPECT_EQ(streams[0]["height"], "1080");
  EXPECT_EQ(streams[0]["nb_read_frames"], "10");
  EXPECT_EQ(TopLevelBoxes(work + "/run/x.mp4"), "ftyp moov free mdat");
}

// Frame `index` of a render to a frames folder with these arguments.
Frame RenderFrame(std::vector<std::string> args, int index) {
  std::vector<std::string> full = {"-q", "--size", "320x320", "--frames", std::to_string(index + 1),
                                   "--out", "run/frames/"};
  args.insert(args.end(), full.begin(), full.end());
  ToolRun run = RunTool(args);
  Frame frame;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  char name[40];
  snprintf(name, sizeof name, "/run/frames/frame-%05d.png", index);
  EXPECT_TRUE(ReadFrame(work + name, &frame));
  system(("rm -rf " + Quote(work + "/run/frames")).c_str());
  return frame;
}

// The effect over a picture, against the same frame over black: in the bars
// the picture, in the effect the screen blend of the two, where the effect
// is black and where it is bright alike.
struct BackgroundRow {
  const char* what;
  std::vector<std::string> args;
  double opacity;
};

class Backgrounds : public VideoShape, public testing::WithParamInterface<BackgroundRow> {};

TEST_P(Backgrounds, ShowThePictureInTheBarsAndBlendTheEffectOverIt) {
  const BackgroundRow& row = GetParam();
  const int index = 29;  // a second in: the effect fills much of its picture
  std::vector<std::string> bare = {row.args[0]};
  Frame effect = RenderFrame(bare, index);
  std::vector<std::string> args = row.args;
  args.push_back("--opacity");
  args.push_back(std::to_string(row.opacity));
  Frame over = RenderFrame(args, index);
  ASSERT_EQ(effect.pixels.size(), 320u * 320u);
  ASSERT_EQ(over.pixels.size(), 320u * 320u);
  for (int y : {0, 59, 260, 319}) EXPECT_EQ(over.At(7, y), kPictureColour) << row.what << " bar at row " << y;
  const uint32_t alpha = static_cast<uint32_t>(row.opacity * 255 + 0.5);
  int wrong = 0, black = 0, bright = 0;
  for (int y = 60; y < 260; y++)
    for (int x = 0; x < 320; x++) {
      const uint32_t e = effect.At(x, y);
      black += e == 0;
      bright += (e >> 16 & 255) >= 160 || (e >> 8 & 255) >= 160 || (e & 255) >= 160;
      wrong += over.At(x, y) != ScreenPixel(kPictureColour, e, alpha);
    }
  EXPECT_EQ(wrong, 0) << row.what;
  EXPECT_GT(black, 0) << row.what << ": no black pixel to see the picture through";
  EXPECT_GT(bright, 0) << row.what << ": no bright pixel to see the blend at";
}

INSTANTIATE_TEST_SUITE_P(
    VideoShape, Backgrounds,
    testing::Values(BackgroundRow{"a PNG file", {"clip.wav", "--background", "picture.png"}, 1.0},
                    BackgroundRow{"a PNG file, half strength", {"clip.wav", "--background", "picture.png"}, 0.5},
                    BackgroundRow{"an MP3's cover art", {"cover.mp3", "--background", "cover"}, 1.0},
                    BackgroundRow{"a FLAC's cover art", {"cover.flac", "--background", "cover"}, 0.75}));

// JPEG is lossy: the picture comes through within a step or two of its colour.
TEST_F(VideoShape, TakesAJpegPicture) {
  Frame frame = RenderFrame({"clip.wav", "--background", "picture.jpg"}, 0);
  ASSERT_EQ(frame.pixels.size(), 320u * 320u);
  const uint32_t bar = frame.At(100, 10);
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int>(bar >> shift & 255), static_cast<int>(kPictureColour >> shift & 255), 3)
        << std::hex << bar;
}

// The preset and the constant rate factor, read back: the profile follows
// the preset (ultrafast leaves out the tools of Main and High), and x264's
// own record of its settings in the stream names them.
struct QualityRow {
  std::vector<std::string> args;
  const char* profile;
  std::vector<const char*> marks;
};

class Quality : public VideoShape, public testing::WithParamInterface<QualityRow> {};

TEST_P(Quality, IsWhatTheFileSays) {
  const QualityRow& row = GetParam();
  std::vector<std::string> args = {"clip.wav", "-q", "--seconds", "0.4", "--scale", "1", "--out", "run/x.mp4"};
  args.insert(args.end(), row.args.begin(), row.args.end());
  ToolRun run = RunTool(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto streams = Probe(work + "/run/x.mp4", root);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["profile"], row.profile);
  const std::string bytes = ReadText(work + "/run/x.mp4");
  const size_t at = bytes.find("x264 - core");
  ASSERT_NE(at, std::string::npos);
  const std::string settings = bytes.substr(at, bytes.find('\0', at) - at) + " ";
  for (const char* mark : row.marks) EXPECT_NE(settings.find(mark), std::string::npos) << mark << " in " << settings;
}

INSTANTIATE_TEST_SUITE_P(
    VideoShape, Quality,
    testing::Values(QualityRow{{}, "Constrained Baseline", {" crf=23.0 ", " cabac=0 ", " subme=0 "}},
                    QualityRow{{"--preset", "slow", "--crf", "18"}, "High", {" crf=18.0 ", " cabac=1 ", " subme=8 "}},
                    QualityRow{{"--preset", "medium", "--crf", "0"}, "High 4:4:4 Predictive", {" qp=0 "}},
                    QualityRow{{"--preset", "veryfast", "--crf", "51"}, "High", {" crf=51.0 ", " subme=2 "}}));

// The AAC bit rate follows --audio-bitrate: white noise takes all of it.
TEST_F(VideoShape, EncodesTheSoundAtTheAskedBitRate) {
  ASSERT_TRUE(WriteNoiseWav(work + "/noise.wav"));
  for (int kbps : {96, 320}) {
    ToolRun run = RunTool({"noise.wav", "-q", "--scale", "1", "--audio-bitrate", std::to_string(kbps) + "k",
                           "--out", "run/x.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto streams = Probe(work + "/run/x.mp4", root);
    ASSERT_EQ(streams.size(), 2u);
    const double bitRate = atof(streams[1]["bit_rate"].c_str());
    EXPECT_GT(bitRate, 0.85 * kbps * 1000) << streams[1]["bit_rate"];
    EXPECT_LT(bitRate, 1.1 * kbps * 1000) << streams[1]["bit_rate"];
  }
}

// A tone in one channel of a file of `channels` at 44.1 kHz, 16 bits.
void WriteToneIn(const std::string& path, int channels, int toneChannel, double amplitude) {
  SF_INFO format = {};
  format.samplerate = 44100;
  format.channels = channels;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
  ASSERT_NE(file, nullptr) << path;
  std::vector<short> samples(static_cast<size_t>(channels) * 44100);
  for (size_t i = 0; i < samples.size() / channels; i++)
    samples[i * channels + toneChannel] = static_cast<short>(std::lround(
        32767 * amplitude * sin(2 * M_PI * 441.0 * static_cast<double>(i) / 44100)));
  sf_writef_short(file, samples.data(), 44100);
  sf_close(file);
}

// Each channel's peak in dB, as ffmpeg's astats measures it.
std::vector<double> ChannelPeaks(const std::string& path) {
  ToolRun run = RunCommand("ffmpeg -hide_banner -nostdin -i " + Quote(path) +
                           " -map 0:a -af astats=measure_overall=none:measure_perchannel=Peak_level -f null - 2>&1");
  std::vector<double> peaks;
  const std::string mark = "Peak level dB: ";
  for (size_t at = run.out.find(mark); at != std::string::npos; at = run.out.find(mark, at + 1)) {
    const std::string value = run.out.substr(at + mark.size(), 12);
    peaks.push_back(value.rfind("-inf", 0) == 0 ? -1000 : atof(value.c_str()));
  }
  return peaks;
}

// The video's sound keeps the source's channels where AAC takes their
// layout (5.1, 7.1), and otherwise is libswresample's stereo downmix with
// the centre 3 dB down: a centre-only voice at -18 dB stays at -18 dB in the
// centre of a 5.1 or 7.1 file, and comes out at -21 dB on both sides of a
// 4.0 file's downmix. (The old mono mix of all channels put it at -33.6 dB
// in a 5.1 file.)
TEST_F(VideoShape, KeepsTheSoundsChannelsOrDownmixesThemToStereo) {
  const double tone = 20 * log10(0.125);  // -18.06 dB
  struct {
    int channels, centre;
    const char* layout;
    std::vector<double> peaks;  // each channel's, in dB; below -60 is silence
  } rows[] = {
      {6, 2, "5.1", {-100, -100, tone, -100, -100, -100}},
      {8, 2, "7.1", {-100, -100, tone, -100, -100, -100, -100, -100}},
      {4, 2, "stereo", {tone - 3.01, tone - 3.01}},  // 4.0: FL FR FC BC
      {5, 2, "stereo", {tone - 3.01, tone - 3.01}},  // 5.0: FL FR FC SL SR
  };
  for (const auto& row : rows) {
    const std::string name = "tone-" + std::to_string(row.channels) + ".wav";
    WriteToneIn(work + "/" + name, row.channels, row.centre, 0.125);
    ToolRun run = RunTool({name, "-q", "--scale", "1", "--out", "run/x.mp4"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto streams = Probe(work + "/run/x.mp4", root);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1]["channel_layout"], row.layout) << row.channels;
    std::vector<double> peaks = ChannelPeaks(work + "/run/x.mp4");
    ASSERT_EQ(peaks.size(), row.peaks.size()) << row.channels;
    for (size_t c = 0; c < peaks.size(); c++) {
      if (row.peaks[c] < -60) EXPECT_LT(peaks[c], -60) << row.channels << " channels, channel " << c;
      else EXPECT_NEAR(peaks[c], row.peaks[c], 1.0) << row.channels << " channels, channel " << c;
    }
  }
}

// A WebM: VP9 at the asked size and Opus at 48 kHz (the 22.05 and 44.1 kHz
// sources resampled), lasting as long as the render; a 5.1 source keeps its
// six channels, the centre's tone at its level in the centre.
TEST_F(VideoShape, WritesAWebmWithVp9AndOpus) {
  ToolRun run = RunTool({"clip.wav", "-q", "--seconds", "0.4", "--size", "1080p", "--out", "run/x.webm"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Listing(work + "/run"), std::set<std::string>{"x.webm"});
  auto streams = Probe(work + "/run/x.webm", root);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_name"], "vp9");
  EXPECT_EQ(streams[0]["width"], "1920");
  EXPECT_EQ(streams[0]["height"], "1080");
  EXPECT_EQ(streams[0]["nb_read_frames"], "10");
  EXPECT_EQ(streams[1]["codec_name"], "opus");
  EXPECT_EQ(streams[1]["sample_rate"], "48000");
  ToolRun format = RunShell(work, "ffprobe -v error -show_entries format=format_name,duration -of default=nw=1 "
                            "file:run/x.webm", root);
  EXPECT_NE(format.out.find("format_name=matroska,webm"), std::string::npos) << format.out;
  const size_t at = format.out.find("duration=");
  ASSERT_NE(at, std::string::npos) << format.out;
  EXPECT_NEAR(atof(format.out.c_str() + at + 9), 0.4, 0.05) << format.out;

  const double tone = 20 * log10(0.125);
  WriteToneIn(work + "/tone-6.wav", 6, 2, 0.125);
  run = RunTool({"tone-6.wav", "-q", "--scale", "1", "--crf", "40", "--out", "run/x.webm"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  streams = Probe(work + "/run/x.webm", root);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[1]["channels"], "6");
  std::vector<double> peaks = ChannelPeaks(work + "/run/x.webm");
  ASSERT_EQ(peaks.size(), 6u);
  for (size_t c = 0; c < peaks.size(); c++) {
    if (c == 2) EXPECT_NEAR(peaks[c], tone, 1.0) << "channel " << c;
    else EXPECT_LT(peaks[c], -40) << "channel " << c;
  }
}

}  // namespace
