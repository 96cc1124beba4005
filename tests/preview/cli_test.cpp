// vortafen-preview as a user runs it: whole renders checked with ffprobe and
// libpng, and every kind of bad input refused with one line, a non-zero exit
// and nothing written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "preview/audio.h"
#include "host/soundtrack.h"
#include "tests/preview/mp4_boxes.h"
#include "tests/preview/tool_support.h"

namespace {

// Assigned once both folders exist, so an empty string tells TearDownTestSuite that there is
// nothing to remove. The two parameterized suites below inherit the set-up, so each of them puts a
// folder of its own here.
std::string root;  // a fresh folder under /tmp for the whole suite
std::string work;  // root/files: the fixture files, also the tool's current directory

// Runs in work, which is why the tests can name fixtures and outputs by relative paths such as
// clip.wav and run/x.mp4, and match those same short names in the tool's messages.
ToolRun RunCommand(const std::string& command) { return RunShell(work, command, root); }

ToolRun RunTool(const std::vector<std::string>& args) { return RunCommand(ToolCommand(args)); }

// The leading :: reaches the global helper. This function hides that name inside the namespace, so
// an unqualified call here would find only the one-argument form and not compile.
std::vector<std::map<std::string, std::string>> Probe(const std::string& path) { return ::Probe(path, root); }

// The fixture files are made once per suite and shared by its tests, so a test must leave them as
// they are. Whatever a test renders goes under run/, which is emptied after each test; tests that
// check its whole listing rely on finding it empty.
class PreviewTool : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and not
    // a pointer to a literal.
    char folder[] = "/tmp/vortafen-preview-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_EQ(mkdir((std::string(folder) + "/files").c_str(), 0777), 0);
    root = folder;
    work = root + "/files";
    std::string error;
    // Two seconds of the built-in soundtrack at another rate than its own.
    ASSERT_TRUE(WriteWav(work + "/clip.wav", AudioClip{SynthesizeSoundtrack(2.0, 22050), 22050}, &error)) << error;
    SF_INFO format = {};
    format.samplerate = 44100;
    format.channels = 2;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Opened for writing and closed with no frames written: a real WAV header with nothing behind
    // it. It must be refused as holding no audio, which is another refusal than the one for
    // text.wav.
    SNDFILE* empty = sf_open((work + "/empty.wav").c_str(), SFM_WRITE, &format);
    ASSERT_NE(empty, nullptr);
    sf_close(empty);
    // Starts with the four letters a WAV file starts with, so looking at those alone would not be
    // enough to turn it away.
    WriteFile(work + "/text.wav", "RIFF? no, just words\n");
    // Used in two rows of the bad input: as a plug-in that does not load and as a background that
    // is no picture.
    WriteFile(work + "/notes.txt", "not a library\n");
    WriteFile(work + "/fake.dll", "not a DLL either\n");
    // A plug-in cut short: it would still map, and fault on its first page past the end.
    WriteFile(work + "/cut.so", ReadText(FIXTURE_RECORDING).substr(0, 5000));
    // A regular file in the middle of a path: afile/frames/ cannot be created below it.
    WriteFile(work + "/afile", "a file where a folder is wanted\n");
    // A PNG's signature, then nothing a decoder can use.
    WriteFile(work + "/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "cut off before its header");
    // Given both as the audio file and as the plug-in, each with its own message.
    ASSERT_EQ(mkdir((work + "/somedir").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((work + "/run").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((work + "/mine").c_str(), 0777), 0);
    // The name is not that of a frame, so the tool must refuse to use mine/ as its frames folder.
    // The row for it checks that the folder's listing stays the same.
    WriteFile(work + "/mine/keep.txt", "the user's own file\n");
  }
  static void TearDownTestSuite() {
    if (!root.empty()) system(("rm -rf " + Quote(root)).c_str());
  }
  // The star stands outside the quotes so that the shell expands it; quoted, it would name a file
  // called "*". The run folder itself stays, because the next test writes into it.
  void TearDown() override { system(("rm -rf " + Quote(work + "/run") + "/*").c_str()); }
};

TEST_F(PreviewTool, RendersAnMp4WithTheAudio) {
  // The clip lasts two seconds and no rate is given, so the 50 frames expected below also fix the
  // default of 25 a second. In the same way 640x400 fixes the default scale: twice the 320x200
  // that --scale 1 gives.
  ToolRun run = RunTool({"clip.wav", "--out", "run/clip.mp4", "--quiet"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Even with --quiet the closing line is still printed, on standard output.
  EXPECT_NE(run.out.find("wrote run/clip.mp4 (50 frames, 640x400"), std::string::npos) << run.out;
  // The whole listing is compared, so a temporary file left beside the video fails the test too.
  EXPECT_EQ(Listing(work + "/run"), std::set<std::string>{"clip.mp4"});
  auto streams = Probe(work + "/run/clip.mp4");
  // Has to be an ASSERT: the lines below index the vector, and reading past its end is undefined.
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_type"], "video");
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  EXPECT_EQ(streams[0]["width"], "640");
  EXPECT_EQ(streams[0]["height"], "400");
  EXPECT_EQ(streams[0]["nb_read_frames"], "50");
  EXPECT_EQ(streams[1]["codec_type"], "audio");
  // The index first: the file plays as it arrives.
  EXPECT_EQ(TopLevelBoxes(work + "/run/clip.mp4"), "ftyp moov free mdat");
}

TEST_F(PreviewTool, RendersTheBuiltInSoundtrackWithAContactSheet) {
  // With no audio file named, the tool plays its own soundtrack. 1.2 seconds at the default 25
  // frames a second make the 30 frames expected below.
  ToolRun run = RunTool({"--seconds", "1.2", "--scale", "1", "--out", "run/demo.mp4", "--sheet", "run/demo.png"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto streams = Probe(work + "/run/demo.mp4");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["width"], "320");
  EXPECT_EQ(streams[0]["nb_read_frames"], "30");
  EXPECT_EQ(streams[1]["codec_type"], "audio");
  EXPECT_EQ(TopLevelBoxes(work + "/run/demo.mp4"), "ftyp moov free mdat");
  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(work + "/run/demo.png", &width, &height));
  // Four pictures across with a gap of 4 pixels before, between and after them: 1280 + 20 = 1300.
  EXPECT_EQ(width, 4 * 320 + 5 * 4);
  // Three rows with four gaps: 600 + 16 = 616. The sheet thus has room for twelve pictures.
  EXPECT_EQ(height, 3 * 200 + 4 * 4);
  EXPECT_EQ(Listing(work + "/run"), (std::set<std::string>{"demo.mp4", "demo.png"}));
}

TEST_F(PreviewTool, RendersAGif) {
  // --seconds cuts the two-second clip to one, hence 25 frames and not 50. A GIF has no sound, so
  // a single stream is expected.
  ToolRun run = RunTool({"clip.wav", "--input", "spectre", "--seconds", "1", "--scale", "1", "--out", "run/clip.gif"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto streams = Probe(work + "/run/clip.gif");
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0]["codec_name"], "gif");
  EXPECT_EQ(streams[0]["width"], "320");
  EXPECT_EQ(streams[0]["nb_read_frames"], "25");
}

// GIF delays count in hundredths of a second, and readers show one
// hundredth as a tenth: above 50 fps frames are dropped to 50 a second, so
// two seconds of sound make a two-second GIF at every rate.
TEST_F(PreviewTool, GifsLastAsLongAsTheirSoundAtEveryRate) {
  // 50 is the highest rate that keeps every frame and 51 the first that must drop some; 75, 100
  // and 120 lie further above.
  for (int fps : {50, 51, 75, 100, 120}) {
    ToolRun run = RunTool({"clip.wav", "-q", "--fps", std::to_string(fps), "--scale", "1", "--out", "run/x.gif"});
    ASSERT_EQ(run.exitCode, 0) << fps << ": " << run.err;
    // Prints one bare number per packet, its duration in seconds, so the output can be read as a
    // plain list of numbers.
    ToolRun probe = RunCommand("ffprobe -v error -show_entries packet=duration_time -of csv=p=0 run/x.gif");
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    // The shortest delay starts at a full second, far above any delay expected here. If ffprobe
    // printed no numbers, the total would stay 0 and fail the check of the length.
    double total = 0, shortest = 1;
    std::istringstream delays(probe.out);
    // Ends at the end of the output or at the first word that is not a number.
    for (double delay; delays >> delay;) {
      total += delay;
      shortest = std::min(shortest, delay);
    }
    // Leaves room for one frame of 0.02 seconds more or less, and a thousandth for the rounding of
    // the sum.
    EXPECT_NEAR(total, 2.0, 0.021) << fps << " fps";
    EXPECT_GE(shortest, 0.02) << fps << " fps: a delay that readers stretch to a tenth";
  }
}

TEST_F(PreviewTool, RendersAFolderOfFramesAndReplacesItsOwnFramesLater) {
  // A name without an extension means a folder of frames, even with no slash at the end. Two
  // seconds at 10 frames a second make 20 files, numbered 0 to 19.
  ToolRun run = RunTool({"clip.wav", "--fps", "10", "--scale", "1", "--out", "run/frames"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::set<std::string> frames = Listing(work + "/run/frames");
  ASSERT_EQ(frames.size(), 20u);
  // The set is sorted and the numbers are padded with zeros, so its first and last entries are the
  // first and last frames.
  EXPECT_EQ(*frames.begin(), "frame-00000.png");
  EXPECT_EQ(*frames.rbegin(), "frame-00019.png");
  int width = 0, height = 0;
  ASSERT_TRUE(PngSize(work + "/run/frames/frame-00019.png", &width, &height));
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);

  // Renders 3 frames over the 20 of the first run. Exactly 3 files may remain, so the 17 surplus
  // ones must be gone. This run uses the default scale, so a width of 640 in frame-00002.png shows
  // that it was written anew and not left from before.
  run = RunTool({"clip.wav", "--frames", "3", "--out", "run/frames/"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Listing(work + "/run/frames").size(), 3u);
  ASSERT_TRUE(PngSize(work + "/run/frames/frame-00002.png", &width, &height));
  EXPECT_EQ(width, 640);
  // No second folder, such as one used while rendering, may be left beside it.
  EXPECT_EQ(Listing(work + "/run"), std::set<std::string>{"frames"});
}

TEST_F(PreviewTool, HelpReadsAsUsage) {
  ToolRun run = RunTool({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // rfind with position 0 looks at the very start of the text and nowhere else, so a result of 0
  // means that the output begins with this line.
  EXPECT_EQ(run.out.rfind("usage: vortafen-preview [options] [AUDIO]\n", 0), 0u) << run.out;
  for (const char* option : {"--out", "--input", "--fps", "--scale", "--frames", "--seconds", "--gain",
                             "--plugin", "--wine-host", "--sheet", "--size WxH", "--fit", "--filter",
                             "--background", "--opacity", "--preset", "--crf", "--audio-bitrate"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// The MP4 is encoded in the tool's own process; only a GIF needs the ffmpeg
// program.
TEST_F(PreviewTool, MakesAnMp4WithoutTheFfmpegProgramAndSaysHowToInstallItForAGif) {
  // The assignment holds for this one command: the tool finds no programs through PATH, while the
  // ffprobe run by Probe below still has the usual one.
  ToolRun run = RunCommand("PATH=/nonexistent " + Quote(PREVIEW_TOOL) + " clip.wav -q --scale 1 --out run/x.mp4");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Probe(work + "/run/x.mp4").size(), 2u);
  EXPECT_EQ(TopLevelBoxes(work + "/run/x.mp4"), "ftyp moov free mdat");
  run = RunCommand("PATH=/nonexistent " + Quote(PREVIEW_TOOL) + " clip.wav --out run/x.gif");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("ffmpeg is not installed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("sudo apt install ffmpeg"), std::string::npos) << run.err;
  // The refused GIF must leave no partial file; the MP4 made before it stays.
  EXPECT_EQ(Listing(work + "/run"), std::set<std::string>{"x.mp4"});
}

// The encoders' settings, read back from the file: H.264 from x264 at preset
// ultrafast and crf 23 in YUV 4:2:0 at the asked frame rate, AAC-LC at the
// source's rate and channels near 192 kb/s (white noise takes all of it),
// both streams as long as the source.
TEST_F(PreviewTool, Mp4CarriesTheEncodersSettings) {
  ASSERT_TRUE(WriteNoiseWav(work + "/noise.wav"));
  ToolRun run = RunTool({"noise.wav", "-q", "--fps", "30", "--scale", "1", "--out", "run/x.mp4"});
  // Removed before the first ASSERT on the run, which would leave the test at once and the file
  // behind in the shared folder.
  unlink((work + "/noise.wav").c_str());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  auto streams = Probe(work + "/run/x.mp4");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["codec_name"], "h264");
  // Follows from ultrafast, which turns off CABAC, B-frames and the 8x8 transform; a slower preset
  // would give a higher profile.
  EXPECT_EQ(streams[0]["profile"], "Constrained Baseline");
  EXPECT_EQ(streams[0]["pix_fmt"], "yuv420p");
  EXPECT_EQ(streams[0]["r_frame_rate"], "30/1");
  // Two seconds at 30 frames a second.
  EXPECT_EQ(streams[0]["nb_read_frames"], "60");
  EXPECT_EQ(streams[0]["duration"], "2.000000");
  EXPECT_EQ(streams[1]["codec_name"], "aac");
  EXPECT_EQ(streams[1]["profile"], "LC");
  EXPECT_EQ(streams[1]["sample_rate"], "44100");
  EXPECT_EQ(streams[1]["channels"], "2");
  EXPECT_EQ(streams[1]["duration"], "2.000000");
  // A missing bit rate reads as an empty string, which atof turns into 0, and the lower bound then
  // fails.
  const double bitRate = atof(streams[1]["bit_rate"].c_str());
  // Together with the next line this allows a tenth either way: 172800 to 211200 bits a second.
  EXPECT_GT(bitRate, 0.9 * 192000) << streams[1]["bit_rate"];
  EXPECT_LT(bitRate, 1.1 * 192000) << streams[1]["bit_rate"];
  // x264 writes its settings into the stream.
  const std::string bytes = ReadText(work + "/run/x.mp4");
  const size_t at = bytes.find("x264 - core");
  ASSERT_NE(at, std::string::npos) << "not encoded by x264";
  // The text runs up to its zero byte. The space added at the end lets the last setting match as
  // well, since the options searched for have a space on both sides. Those spaces matter: without
  // them "me=0" would also be found inside "subme=0".
  const std::string settings = bytes.substr(at, bytes.find('\0', at) - at) + " ";
  // ultrafast's own marks, and the constant rate factor.
  for (const char* option : {" cabac=0 ", " me=dia ", " subme=0 ", " trellis=0 ", " bframes=0 ", " rc=crf ",
                             " crf=23.0 "})
    EXPECT_NE(settings.find(option), std::string::npos) << option << " not in " << settings;
}

TEST_F(PreviewTool, RefusesAnUnreadableFile) {
  // Permission bits do not hold root back, so the file would open and the refusal under test would
  // never come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  WriteFile(work + "/locked.wav", "");
  chmod((work + "/locked.wav").c_str(), 0);
  ToolRun run = RunTool({"locked.wav", "--out", "run/x.mp4"});
  // Deleting needs rights on the folder and not on the file, so this works with the file's mode at
  // 0. It comes before the checks so that the file goes whatever they find.
  unlink((work + "/locked.wav").c_str());
  EXPECT_EQ(run.exitCode, 1);
  // Compares the whole text, which also proves that there is one line and no more.
  EXPECT_EQ(run.err, "vortafen-preview: locked.wav: cannot read (Permission denied)\n");
  EXPECT_TRUE(Listing(work + "/run").empty());
}

struct BadInput {
  // Labels the row in failure messages and plays no part in the check.
  const char* what;
  std::vector<std::string> args;
  // A piece of the expected message, found anywhere in it. Rows with a fixture plug-in can
  // therefore leave out its path, which depends on the build.
  const char* reason;
};

// Takes over the fixture's set-up and clearing, so every row starts with the same files and an
// empty run folder.
class RefusesBadInput : public PreviewTool, public testing::WithParamInterface<BadInput> {};

TEST_P(RefusesBadInput, WithOneLineAFailureExitAndNoOutput) {
  const BadInput& bad = GetParam();
  // Listing names a folder's own entries and does not go into subfolders, so run and mine are
  // looked at separately.
  std::set<std::string> before = Listing(work);
  std::set<std::string> mineBefore = Listing(work + "/mine");
  ToolRun run = RunTool(bad.args);
  EXPECT_NE(run.exitCode, 0) << bad.what;
  // The message must begin with the tool's name, and the count of newlines below holds it to one
  // line; a warning from a library on standard error would break one or the other.
  EXPECT_EQ(run.err.rfind("vortafen-preview: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(bad.reason), std::string::npos) << bad.what << ": " << run.err;
  EXPECT_EQ(Listing(work), before) << bad.what;
  // Where a row asks for a video and a contact sheet, neither may remain, even if the failure
  // concerns just one of them.
  EXPECT_TRUE(Listing(work + "/run").empty()) << bad.what;
  EXPECT_EQ(Listing(work + "/mine"), mineBefore) << bad.what;
}

// Apart from the one bad argument, a row is meant to be a good command: most use clip.wav and an
// output that could be written, so that the refusal comes from the part being tested. The last two
// rows begin with valid arguments and are stopped while rendering, once for a video and once for a
// folder of frames, as the two kinds of output are cleared away differently.
INSTANTIATE_TEST_SUITE_P(
    PreviewTool, RefusesBadInput,
    testing::Values(
        BadInput{"missing file", {"missing.wav", "--out", "run/x.mp4"}, "missing.wav: no such file"},
        BadInput{"folder as audio", {"somedir", "--out", "run/x.mp4"}, "somedir: not a regular file"},
        BadInput{"not audio", {"text.wav", "--out", "run/x.mp4"}, "text.wav: not an audio file"},
        BadInput{"zero-length audio", {"empty.wav", "--out", "run/x.mp4"}, "empty.wav: holds no audio"},
        BadInput{"unknown option", {"clip.wav", "--colour", "red"}, "unknown option --colour"},
        BadInput{"bad value", {"clip.wav", "--scale", "0", "--out", "run/x.mp4"}, "--scale 0"},
        BadInput{"unknown output kind", {"clip.wav", "--out", "run/x.avi"}, "--out run/x.avi"},
        BadInput{"an odd size", {"clip.wav", "--size", "1921x1080", "--out", "run/x.mp4"},
                 "--size 1921x1080: give even numbers"},
        BadInput{"a size beyond 4k", {"clip.wav", "--size", "4096x2160", "--out", "run/x.mp4"},
                 "--size 4096x2160: give at least 32 each way and at most 3840x2160 either way round"},
        BadInput{"a size that is no size", {"clip.wav", "--size", "hd", "--out", "run/x.mp4"},
                 "--size hd: give WIDTHxHEIGHT"},
        BadInput{"a size and a scale", {"clip.wav", "--size", "1080p", "--scale", "2", "--out", "run/x.mp4"},
                 "--scale and --size both set the frame's size"},
        BadInput{"an unknown fit", {"clip.wav", "--fit", "stretch", "--out", "run/x.mp4"},
                 "--fit stretch: give contain or cover"},
        BadInput{"an unknown preset", {"clip.wav", "--preset", "quick", "--out", "run/x.mp4"},
                 "--preset quick: give one of x264's presets"},
        BadInput{"a crf beyond 51", {"clip.wav", "--crf", "52", "--out", "run/x.mp4"},
                 "--crf 52: give a whole number from 0 to 51"},
        BadInput{"an audio bit rate too low", {"clip.wav", "--audio-bitrate", "8k", "--out", "run/x.mp4"},
                 "--audio-bitrate 8k: give a rate from 32k to 512k"},
        BadInput{"no cover art", {"clip.wav", "--background", "cover", "--out", "run/x.mp4"},
                 "--background cover: clip.wav carries no cover art"},
        BadInput{"a picture that does not decode", {"clip.wav", "--background", "broken.png", "--out", "run/x.mp4"},
                 "--background broken.png: the picture is damaged and does not decode"},
        BadInput{"a picture that is not one", {"clip.wav", "--background", "notes.txt", "--out", "run/x.mp4"},
                 "--background notes.txt: not a PNG or JPEG picture"},
        BadInput{"a picture that is missing", {"clip.wav", "--background", "nope.png", "--out", "run/x.mp4"},
                 "--background nope.png: No such file or directory"},
        // Each would otherwise have made a frames folder of that name.
        BadInput{"standard output as the output", {"clip.wav", "-o", "-"},
                 "--out -: writing to standard output is not supported"},
        BadInput{"a name that is only an extension", {"clip.wav", "--out", "run/.mp4"},
                 "--out run/.mp4: the name is only an extension"},
        BadInput{"a device as the frames folder", {"clip.wav", "--out", "/dev/null"},
                 "/dev/null: is a character device, which the tool does not write into"},
        BadInput{"plug-in missing", {"clip.wav", "--plugin", "nope.so", "--out", "run/x.mp4"},
                 "nope.so: no such file"},
        BadInput{"plug-in does not load", {"clip.wav", "--plugin", "notes.txt", "--out", "run/x.mp4"},
                 "notes.txt: does not load as a plug-in"},
        BadInput{"plug-in cut short", {"clip.wav", "--plugin", "cut.so", "--out", "run/x.mp4"},
                 "cut.so: does not load as a plug-in (cut short: 5000 bytes"},
        BadInput{"plug-in is a folder", {"clip.wav", "--plugin", "somedir", "--out", "run/x.mp4"},
                 "somedir: is a folder, not a plug-in file"},
        BadInput{"plug-in is a device", {"clip.wav", "--plugin", "/dev/null", "--out", "run/x.mp4"},
                 "/dev/null: is a device, not a plug-in file"},
        BadInput{"no Initialize", {"clip.wav", "--plugin", FIXTURE_NO_INITIALIZE, "--out", "run/x.mp4"},
                 "has no \"Initialize\" export"},
        BadInput{"incomplete tables", {"clip.wav", "--plugin", FIXTURE_BAD_TABLES, "--out", "run/x.mp4"},
                 "hands out incomplete plug-in tables"},
        BadInput{"tables without the input",
                 {"clip.wav", "--plugin", FIXTURE_OTHER_INPUTS, "--out", "run/x.mp4"},
                 "no input named \"sample\" (it has \"colour signal\")"},
        BadInput{"unknown input name", {"clip.wav", "--input", "bass", "--out", "run/x.mp4"},
                 "no input named \"bass\" (it has \"sample signal\", \"spectre signal\")"},
        BadInput{"no instance", {"clip.wav", "--plugin", FIXTURE_NO_INSTANCE, "--out", "run/x.mp4"},
                 "could not make an effect instance"},
        BadInput{"DLL without its host program",
                 {"clip.wav", "--plugin", "fake.dll", "--wine-host", "nope.exe", "--out", "run/x.mp4"},
                 "nope.exe: no such file"},
        BadInput{"output folder missing", {"clip.wav", "--out", "nowhere/x.mp4"},
                 "cannot write nowhere/x.mp4"},
        BadInput{"frames under a file", {"clip.wav", "--out", "afile/frames/"}, "cannot write afile/frames"},
        BadInput{"frames over the user's folder", {"clip.wav", "--out", "mine/"},
                 "mine: holds files other than frames"},
        BadInput{"contact sheet unwritable", {"clip.wav", "--out", "run/x.mp4", "--sheet", "nowhere/s.png"},
                 "cannot write nowhere/s.png"},
        BadInput{"stopped in the middle of a video",
                 {"clip.wav", "--plugin", FIXTURE_STOPS_HOST, "--out", "run/x.mp4", "--sheet", "run/s.png"},
                 "interrupted; nothing written"},
        BadInput{"stopped in the middle of frames",
                 {"clip.wav", "--plugin", FIXTURE_STOPS_HOST, "--out", "run/frames/"},
                 "interrupted; nothing written"}));

// An output that would take the place of a file the run reads, under every
// name a user may give it: each is refused before anything is made, and the
// input is the same bytes afterwards.
struct Clash {
  // Also the source of the test's name, so no two rows may come out the same once the characters
  // other than letters and digits are replaced.
  const char* what;
  const char* setUp;                // shell, in an empty folder: makes the input
  std::vector<std::string> args;    // the tool's arguments there
  const char* input;                // the file that must survive
  // A piece of the message, which names the output as the user typed it and then the input it
  // would replace.
  const char* says;
};

// A suite of its own because its rows need shell commands to build links and folders, which the
// fixed files of the fixture do not offer.
class NeverReplacesAnInput : public PreviewTool, public testing::WithParamInterface<Clash> {};

TEST_P(NeverReplacesAnInput, RefusesBeforeWritingAnything) {
  const Clash& c = GetParam();
  // Lies two levels below work, hence the ../../clip.wav in the rows. Being inside run, it is
  // removed after each test, and the mkdir below can succeed for the next row.
  const std::string folder = work + "/run/guard";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(RunShell(folder, c.setUp, root).exitCode, 0) << c.setUp;
  const std::string original = ReadText(folder + "/" + c.input);
  // An input that is missing or empty would compare equal to itself afterwards and prove nothing.
  ASSERT_FALSE(original.empty()) << c.what;
  const std::set<std::string> before = Listing(folder);
  // Runs in the guard folder and not in work, so the relative names, and the default output of the
  // row without -o, land beside the input.
  ToolRun run = RunShell(folder, ToolCommand(c.args), root);
  // Asks for exactly 1, where the bad input above may end with any code but 0.
  EXPECT_EQ(run.exitCode, 1) << c.what << "\n" << run.out;
  EXPECT_EQ(run.err.rfind("vortafen-preview: ", 0), 0u) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
  // Read again by the input's own name, so writing through a symbolic or hard link would show up
  // here as well.
  EXPECT_EQ(ReadText(folder + "/" + c.input), original) << c.what << ": the input changed";
  EXPECT_EQ(Listing(folder), before) << c.what;
}

// The inputs are copies of clip.wav under names that end like an output; the tool has to recognise
// them as audio despite the name, or another refusal would come first. The default output row
// gives no -o: for out/clip.mp4 the tool would choose out/clip.mp4 itself. In the plug-in row
// FIXTURE_RECORDING is joined to the text around it by the compiler, so it must be a string
// literal, and the single quotes keep a path with spaces in one piece.
INSTANTIATE_TEST_SUITE_P(
    PreviewTool, NeverReplacesAnInput,
    testing::Values(
        Clash{"the same path", "cp ../../clip.wav holiday.mp4", {"holiday.mp4", "-q", "-o", "holiday.mp4"},
              "holiday.mp4", "holiday.mp4: is the audio file holiday.mp4 (the same file)"},
        Clash{"the same file through ./", "cp ../../clip.wav holiday.mp4",
              {"holiday.mp4", "-q", "-o", "./holiday.mp4"}, "holiday.mp4",
              "./holiday.mp4: is the audio file"},
        Clash{"a symbolic link to it", "cp ../../clip.wav holiday.mp4 && ln -s holiday.mp4 link.mp4",
              {"holiday.mp4", "-q", "-o", "link.mp4"}, "holiday.mp4", "link.mp4: is the audio file"},
        Clash{"a hard link to it", "cp ../../clip.wav holiday.mp4 && ln holiday.mp4 hard.mp4",
              {"holiday.mp4", "-q", "-o", "hard.mp4"}, "holiday.mp4", "hard.mp4: is the audio file"},
        Clash{"the default output", "mkdir out && cp ../../clip.wav out/clip.mp4", {"out/clip.mp4", "-q"},
              "out/clip.mp4", "out/clip.mp4: is the audio file"},
        // Named like a frame, so the folder holds nothing but "frames".
        Clash{"a frames folder that holds it", "mkdir f && cp ../../clip.wav f/frame-00000.png",
              {"f/frame-00000.png", "-q", "-o", "f/"}, "f/frame-00000.png",
              "f/: the frames folder holds the audio file f/frame-00000.png"},
        Clash{"the contact sheet", "cp ../../clip.wav song.png",
              {"song.png", "-q", "-o", "x.mp4", "--sheet", "song.png"}, "song.png",
              "song.png: is the audio file"},
        Clash{"the plug-in", "cp ../../clip.wav song.wav && cp '" FIXTURE_RECORDING "' fx.gif",
              {"song.wav", "-q", "--plugin", "fx.gif", "-o", "fx.gif"}, "fx.gif",
              "fx.gif: is the plug-in fx.gif"}),
    [](const testing::TestParamInfo<Clash>& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so each run of other
      // characters becomes one underscore and none is put at the front: "the same file through ./"
      // gives the_same_file_through_.
      std::string name;
      // The cast is needed because isalnum is undefined for negative values, which a plain char
      // can hold.
      for (const char* c = info.param.what; *c; c++)
        if (isalnum(static_cast<unsigned char>(*c))) name += *c;
        else if (!name.empty() && name.back() != '_') name += '_';
      return name;
    });

}  // namespace
