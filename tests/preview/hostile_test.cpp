// vortafen-preview against what a hostile but ordinary user hands it: cut-off
// and streamed files, headers that lie, samples no encoder takes, names that
// look like addresses, folders that are not the tool's to replace, full
// disks, two renders at once, and signals in the middle of a render. Every
// case ends one way: success with the output alone, or exit status 1 (128 +
// the signal's number for a signal), one line starting "vortafen-preview:"
// and nothing left behind (no file, no temporary, no process).
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "preview/audio.h"
#include "host/soundtrack.h"
#include "tests/preview/tool_support.h"
#include "tests/support/wait_until.h"

namespace {

std::string root;  // a fresh folder under /tmp for the suite
std::string work;  // root/files: the inputs, and the tool's working folder
std::string run;   // work/run: where the outputs go

void Shell(const std::string& command) { ASSERT_EQ(RunShell(work, command, root).exitCode, 0) << command; }

std::string Prefix(const std::string& bytes, double fraction) {
  return bytes.substr(0, static_cast<size_t>(static_cast<double>(bytes.size()) * fraction));
}

void Put32(std::string* bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*bytes)[at + i] = static_cast<char>(value >> (8 * i));
}

// A WAV header for `dataBytes` of data, whatever follows it.
std::string WavHeader(int format, int channels, int rate, int bits, uint32_t dataBytes) {
  std::string header = "RIFF....WAVEfmt " + std::string(20, '.') + "data....";
  Put32(&header, 4, dataBytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu : dataBytes + 36);
  Put32(&header, 16, 16);
  header[20] = static_cast<char>(format);
  header[21] = 0;
  header[22] = static_cast<char>(channels);
  header[23] = 0;
  Put32(&header, 24, static_cast<uint32_t>(rate));
  Put32(&header, 28, static_cast<uint32_t>(rate * channels * bits / 8));
  header[32] = static_cast<char>(channels * bits / 8);
  header[33] = 0;
  header[34] = static_cast<char>(bits);
  header[35] = 0;
  Put32(&header, 40, dataBytes);
  return header;
}

// Mono 16-bit audio of `seconds`, written a block at a time.
void WriteTone(const std::string& path, int format, int rate, double seconds) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = 1;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> block(4096);
  const long total = static_cast<long>(seconds * rate);
  uint32_t noise = 1;
  for (long done = 0; done < total;) {
    long count = std::min<long>(static_cast<long>(block.size()), total - done);
    for (long i = 0; i < count; i++) {
      noise = noise * 1664525u + 1013904223u;
      block[static_cast<size_t>(i)] = static_cast<float>(0.5 * sin(0.05 * static_cast<double>(done + i)) +
                                                         0.2 * (static_cast<double>(noise >> 8) / 8388608.0 - 1));
    }
    sf_writef_float(file, block.data(), count);
    done += count;
  }
  sf_close(file);
}

class Hostile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char folder[] = "/tmp/vortafen-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    root = folder;
    work = root + "/files";
    run = work + "/run";
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(mkdir(run.c_str(), 0777), 0);
    std::string error;
    // Two seconds of the built-in soundtrack at 22050 Hz: 50 frames at 25 fps.
    ASSERT_TRUE(WriteWav(work + "/clip.wav", AudioClip{SynthesizeSoundtrack(2.0, 22050), 22050}, &error)) << error;
    // One second at 8000 Hz, under names that look like addresses: 25 frames.
    ASSERT_TRUE(WriteWav(work + "/file:clip.wav", AudioClip{SynthesizeSoundtrack(1.0, 8000), 8000}, &error)) << error;
    Shell("cp 'file:clip.wav' 'http:x.wav' && cp 'file:clip.wav' 'a:b.wav'");
    // Sixty seconds, for renders to interrupt.
    WriteTone(work + "/long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 60);

    // Made by ffmpeg: the formats of FFmpeg's decoders, a FLAC written to a
    // stream (its header gives no length), a video's sound.
    // Pages of a tenth of a second, so that a cut leaves whole pages of sound.
    Shell("ffmpeg -v error -i clip.wav -c:a libvorbis -page_duration 100000 clip.ogg && ffmpeg -v error -i clip.wav clip.mp3 && "
          "ffmpeg -v error -i clip.wav -f flac pipe: > streamed.flac && ffmpeg -v error -i clip.wav clip.flac && "
          "ffmpeg -v error -i clip.wav -c:a aac clip.m4a && ffmpeg -v error -i clip.wav -c:a libopus clip.opus && "
          "ffmpeg -v error -f lavfi -i testsrc=d=2:s=64x48 -i clip.wav -c:v libx264 -c:a aac clip.mkv");
    WriteFile(work + "/cut.ogg", Prefix(ReadText(work + "/clip.ogg"), 0.6));
    WriteFile(work + "/cut.mp3", Prefix(ReadText(work + "/clip.mp3"), 0.5));
    WriteFile(work + "/cut.wav", Prefix(ReadText(work + "/clip.wav"), 0.6));
    // Long enough for the progress line to show its claim and its correction.
    Shell("ffmpeg -v error -i long.wav long.mp3");
    WriteFile(work + "/cut-long.mp3", Prefix(ReadText(work + "/long.mp3"), 0.5));

    // Headers that claim absurd lengths: a FLAC STREAMINFO of 2^36 - 1
    // samples, an OGG whose last page ends past 2^62, a WAV of 4 GB holding
    // 1000 samples.
    std::string flac = ReadText(work + "/clip.flac");
    ASSERT_EQ(flac.compare(0, 4, "fLaC"), 0);
    flac[8 + 13] = static_cast<char>(flac[8 + 13] | 0x0F);
    for (int i = 14; i < 18; i++) flac[8 + i] = static_cast<char>(0xFF);
    WriteFile(work + "/absurd.flac", flac);
    std::string ogg = ReadText(work + "/clip.ogg");
    size_t lastPage = ogg.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    for (int i = 6; i < 14; i++) ogg[lastPage + i] = static_cast<char>(i == 13 ? 0x40 : 0);
    WriteFile(work + "/absurd.ogg", ogg);
    WriteFile(work + "/absurd.wav", WavHeader(1, 1, 44100, 16, 0xFFFFFFF0u) + std::string(2000, '\x10'));

    // Floats no encoder takes: NaN, infinities, 1e30, and plain samples.
    std::string floats;
    for (int i = 0; i < 22050; i++) {
      float value = i % 100 == 0 ? NAN : i % 77 == 0 ? INFINITY : i % 55 == 0 ? -1e30f : sinf(0.1f * i);
      floats.append(reinterpret_cast<const char*>(&value), 4);
    }
    WriteFile(work + "/floats.wav", WavHeader(3, 1, 22050, 32, static_cast<uint32_t>(floats.size())) + floats);
    std::string twelve;
    for (int i = 0; i < 22050 * 12; i++) {
      int16_t value = static_cast<int16_t>(8000 * sin(0.01 * i));
      twelve.append(reinterpret_cast<const char*>(&value), 2);
    }
    WriteFile(work + "/twelve.wav", WavHeader(1, 12, 22050, 16, static_cast<uint32_t>(twelve.size())) + twelve);
    WriteTone(work + "/odd-rate.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 12345, 1);
    // Damaged as files in the wild are: a WavPack cut in half; an MP3 of
    // noise at 48000 Hz with every 301st byte flipped, whose damaged headers
    // claim other rates; two MP3s of different rates joined; and bytes that
    // libsndfile's MPEG decoder comments on as it refuses them.
    // Five seconds, so that half of it holds whole WavPack blocks.
    WriteTone(work + "/five.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 5);
    Shell("ffmpeg -v error -i five.wav -c:a wavpack clip.wv && rm five.wav && "
          "ffmpeg -v error -f lavfi -i anoisesrc=d=3:r=48000:a=0.3:seed=7 noise.mp3 && "
          "ffmpeg -v error -f lavfi -i sine=f=300:d=2:r=44100 a.mp3 && "
          "ffmpeg -v error -f lavfi -i sine=f=600:d=2:r=48000 b.mp3 && "
          "cat a.mp3 b.mp3 > joined.mp3 && rm a.mp3 b.mp3");
    WriteFile(work + "/cut.wv", Prefix(ReadText(work + "/clip.wv"), 0.5));
    std::string flipped = ReadText(work + "/noise.mp3");
    for (size_t i = 0; i < flipped.size(); i += 301) flipped[i] = static_cast<char>(~flipped[i]);
    WriteFile(work + "/flipped.mp3", flipped);
    WriteFile(work + "/tiny-tag.mp3", "ID3\x03" + std::string(5, '\0') + "\x01" + std::string(10, '\0'));
    // A rate of a few hertz.
    WriteFile(work + "/one-hertz.wav",
              WavHeader(1, 1, 1, 16, 6) + std::string("\x00\x10\x00\x20\x00\x30", 6));
    WriteFile(work + "/five-hertz.wav", WavHeader(1, 1, 5, 16, 40) + std::string(40, '\x11'));
    // A format only libsndfile reads.
    WriteTone(work + "/clip.htk", SF_FORMAT_HTK | SF_FORMAT_PCM_16, 16000, 1);
  }
  static void TearDownTestSuite() {
    if (!root.empty()) system(("rm -rf " + Quote(root)).c_str());
  }
  void TearDown() override { system(("cd " + Quote(run) + " && rm -rf -- * .[!.]*").c_str()); }
};

// The tool's command, with TOOL for its quoted path.
std::string Expand(std::string command) {
  const std::string tool = Quote(PREVIEW_TOOL);
  for (size_t at; (at = command.find("TOOL")) != std::string::npos;) command.replace(at, 4, tool);
  return command;
}

bool CanMountTmpfs() {
  return RunShell(work, "unshare -Urm sh -c 'mount -t tmpfs -o size=64k none /mnt'", root).exitCode == 0;
}

// Sets up run/full for OnFullDisk; false where the machine lets no test mount a tmpfs.
bool MakeFullFolder() { return mkdir((run + "/full").c_str(), 0777) == 0 && CanMountTmpfs(); }

// The tool run with `arguments` while a 16 kB tmpfs is mounted at run/full,
// and what is left in it listed on stderr after its line.
std::string OnFullDisk(const std::string& arguments) {
  return "unshare -Urm sh -c 'mount -t tmpfs -o size=16k none run/full && { TOOL " + arguments +
         "; status=$?; ls -A run/full >&2; exit $status; }'";
}

struct Case {
  const char* what;
  std::function<bool()> setUp;  // false: the machine cannot set this case up
  std::string command;          // run with sh in work/; TOOL is the tool
  int exitCode;
  std::string says;             // on stdout when it succeeds, in the one line on stderr when it fails
  std::set<std::string> left;   // what run/ holds afterwards
  std::function<void()> check;  // anything else to look at, or null
};

class HostileInput : public Hostile, public testing::WithParamInterface<Case> {};

TEST_P(HostileInput, EndsWithTheOutputOrOneLineAndNothingLeft) {
  const Case& c = GetParam();
  if (c.setUp && !c.setUp()) GTEST_SKIP() << c.what << ": this machine does not let the test mount a tmpfs";
  const std::set<std::string> before = Listing(work);
  ToolRun result = RunShell(work, Expand(c.command), root);
  EXPECT_EQ(result.exitCode, c.exitCode) << c.what << "\n" << result.err;
  if (c.exitCode == 0) {
    EXPECT_EQ(result.err, "") << c.what;
    EXPECT_NE(result.out.find(c.says), std::string::npos) << c.what << ": " << result.out;
  } else {
    EXPECT_EQ(LinesStartingWith(result.err, "vortafen-preview: "), 1) << c.what << ": " << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << c.what << ": " << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
  }
  EXPECT_EQ(Listing(work), before) << c.what;
  EXPECT_EQ(Listing(run), c.left) << c.what;
  EXPECT_TRUE(ProcessesWorkingIn(work).empty()) << c.what << ": a process is still running";
  if (c.check) c.check();
}

// The sound in the MP4: there, with at most two channels, at an AAC rate.
std::function<void()> SoundIs(const char* channels, const char* rate) {
  return [channels, rate]() {
    auto streams = Probe(run + "/x.mp4", root);
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    EXPECT_EQ(streams[1]["channels"], channels);
    EXPECT_EQ(streams[1]["sample_rate"], rate);
  };
}

std::function<bool()> MakeFrames(const std::vector<std::string>& names) {
  return [names]() {
    for (const std::string& name : names) {
      size_t slash = name.rfind('/');
      if (slash != std::string::npos) mkdir((run + "/" + name.substr(0, slash)).c_str(), 0777);
      WriteFile(run + "/" + name, "the user's\n");
    }
    return true;
  };
}

std::function<void()> StillThere(const std::vector<std::string>& names) {
  return [names]() {
    for (const std::string& name : names) EXPECT_EQ(ReadText(run + "/" + name), "the user's\n") << name;
  };
}

const char kMp4[] = " -q --scale 1 --out run/x.mp4";

std::function<void()> IsFifo(const std::string& name) {
  return [name]() {
    struct stat info;
    ASSERT_EQ(lstat((run + "/" + name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << name << " was replaced";
  };
}

std::function<void()> HoldsFrames(const std::string& folder, int count) {
  return [folder, count]() {
    std::set<std::string> frames;
    for (int i = 0; i < count; i++) {
      char name[32];
      snprintf(name, sizeof name, "frame-%05d.png", i);
      frames.insert(name);
    }
    EXPECT_EQ(Listing(run + "/" + folder), frames);
  };
}

// The progress line of a cut-off MP3 whose header claims twice its length,
// as a terminal saw it: the total is corrected to the real count before the
// last frame, not in one jump at the end ("249/501", then "250/250").
void ProgressTotalCorrectedBeforeTheEnd() {
  std::string text = ReadText(root + "/progress.txt");
  std::vector<std::pair<long, long>> shown;  // done, total
  for (size_t at = 0; (at = text.find(" frames", at)) != std::string::npos; at++) {
    // "... 291/300 frames": the word before, digits on both sides of the slash.
    size_t start = text.rfind(' ', at - 1);
    if (start == std::string::npos) continue;
    const std::string word = text.substr(start + 1, at - start - 1);
    const size_t slash = word.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == word.size() ||
        word.find_first_not_of("0123456789/") != std::string::npos)
      continue;
    shown.emplace_back(atol(word.c_str()), atol(word.c_str() + slash + 1));
  }
  ASSERT_GE(shown.size(), 2u) << text;
  const long real = shown.back().second;
  EXPECT_EQ(shown.back().first, real);
  EXPECT_GT(shown.front().second, real) << "the header's claim was not what the test meant to show";
  bool correctedEarly = false, claimAfterCorrection = false;
  for (size_t i = 0; i + 1 < shown.size(); i++) {
    if (shown[i].second == real && shown[i].first < real) correctedEarly = true;
    else if (correctedEarly) claimAfterCorrection = true;
  }
  EXPECT_TRUE(correctedEarly) << "no line showed the real total before the end:\n" << text;
  EXPECT_FALSE(claimAfterCorrection) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Preview, HostileInput,
    testing::Values(
        Case{"cut-off OGG Vorbis", nullptr, std::string("TOOL cut.ogg") + kMp4, 0, "wrote run/x.mp4", {"x.mp4"}},
        Case{"cut-off MP3", nullptr, std::string("TOOL cut.mp3") + kMp4, 0, "wrote run/x.mp4", {"x.mp4"}},
        Case{"cut-off WAV", nullptr, "TOOL cut.wav -q --scale 1 --out run/f", 0, "(30 frames", {"f"}},
        Case{"FLAC written to a stream, length unknown, with a contact sheet", nullptr,
             std::string("TOOL streamed.flac --sheet run/s.png") + kMp4, 0, "wrote run/x.mp4 (50 frames",
             {"x.mp4", "s.png"}},
        Case{"FLAC claiming 2^36 samples", nullptr, std::string("TOOL absurd.flac") + kMp4, 0, "(50 frames",
             {"x.mp4"}},
        Case{"OGG claiming 2^62 samples", nullptr, "TOOL absurd.ogg -q --scale 1 --out run/x.gif", 0,
             "wrote run/x.gif", {"x.gif"}},
        Case{"WAV claiming 4 GB", nullptr, std::string("TOOL absurd.wav") + kMp4, 0, "(1 frames", {"x.mp4"}},
        Case{"NaN, infinities and huge floats", nullptr, std::string("TOOL floats.wav") + kMp4, 0,
             "wrote run/x.mp4", {"x.mp4"}, SoundIs("1", "22050")},
        Case{"twelve channels", nullptr, std::string("TOOL twelve.wav") + kMp4, 0, "wrote run/x.mp4", {"x.mp4"},
             SoundIs("1", "22050")},
        Case{"a rate AAC does not take", nullptr, std::string("TOOL odd-rate.wav") + kMp4, 0, "wrote run/x.mp4",
             {"x.mp4"}, SoundIs("1", "12000")},
        Case{"a WavPack cut in half", nullptr, std::string("TOOL cut.wv") + kMp4, 0, "s of cut.wv", {"x.mp4"},
             SoundIs("1", "22050")},
        Case{"an MP3 with every 301st byte flipped", nullptr, std::string("TOOL flipped.mp3") + kMp4, 0,
             "wrote run/x.mp4", {"x.mp4"}, SoundIs("1", "48000")},
        Case{"two MP3s of different rates joined", nullptr, std::string("TOOL joined.mp3") + kMp4, 0,
             "wrote run/x.mp4 (10", {"x.mp4"}, SoundIs("1", "44100")},
        Case{"a decoder's notes on a file it refuses", nullptr, std::string("TOOL tiny-tag.mp3") + kMp4, 1,
             "tiny-tag.mp3: not an audio file that FFmpeg or libsndfile reads (its decoder said", {}},
        Case{"one sample a second", nullptr, std::string("TOOL one-hertz.wav") + kMp4, 0, "(75 frames",
             {"x.mp4"}, SoundIs("1", "7350")},
        Case{"five samples a second", nullptr, std::string("TOOL five-hertz.wav") + kMp4, 0, "(100 frames",
             {"x.mp4"}, SoundIs("1", "7350")},
        Case{"HTK, which only libsndfile reads", nullptr, std::string("TOOL clip.htk") + kMp4, 0,
             "wrote run/x.mp4 (25 frames", {"x.mp4"}, SoundIs("1", "16000")},
        Case{"M4A", nullptr, std::string("TOOL clip.m4a --seconds 0.5") + kMp4, 0, "wrote run/x.mp4", {"x.mp4"}},
        Case{"Opus", nullptr, std::string("TOOL clip.opus --seconds 0.5") + kMp4, 0, "wrote run/x.mp4", {"x.mp4"}},
        Case{"a video's sound", nullptr, std::string("TOOL clip.mkv --seconds 0.5") + kMp4, 0, "wrote run/x.mp4",
             {"x.mp4"}, SoundIs("1", "22050")},
        Case{"a name like a file: address, beside the file it names", nullptr,
             std::string("TOOL") + kMp4 + " -- file:clip.wav", 0, "wrote run/x.mp4 (25 frames", {"x.mp4"},
             SoundIs("1", "8000")},
        Case{"a name like an http: address", nullptr, std::string("TOOL") + kMp4 + " -- http:x.wav", 0,
             "(25 frames", {"x.mp4"}},
        Case{"a name with an unknown protocol", nullptr, std::string("TOOL") + kMp4 + " a:b.wav", 0,
             "(25 frames", {"x.mp4"}},
        Case{"frames folder through a symbolic link", MakeFrames({"theirs/frame-00000.png"}),
             "ln -s theirs run/link && TOOL clip.wav -q --out run/link/", 1, "run/link: is a symbolic link",
             {"theirs", "link"}, StillThere({"theirs/frame-00000.png"})},
        Case{"frames folder shared with the user's frame-holiday.png",
             MakeFrames({"f/frame-00000.png", "f/frame-holiday.png"}), "TOOL clip.wav -q --out run/f", 1,
             "run/f: holds files other than frames", {"f"},
             StillThere({"f/frame-00000.png", "f/frame-holiday.png"})},
        Case{"the user's own x.mp4.part", MakeFrames({"x.mp4.part"}), std::string("TOOL clip.wav") + kMp4, 0,
             "wrote run/x.mp4", {"x.mp4", "x.mp4.part"}, StillThere({"x.mp4.part"})},
        // The video fits in 300 kB (600 blocks of 512 bytes), the sheet does
        // not: the whole run fails.
        Case{"a contact sheet that cannot be written", nullptr,
             std::string("ulimit -f 600; TOOL clip.wav --sheet run/s.png") + kMp4, 1, "cannot write run/s.png",
             {}},
        // The MP4's write errors are the muxer's, in the system's words; a
        // GIF's are ffmpeg's, its own last line in ours.
        Case{"a full disk", MakeFullFolder, OnFullDisk("clip.wav -q --scale 1 --out run/full/x.mp4"),
             1, "cannot write run/full/x.mp4: No space left on device", {"full"}},
        Case{"a full disk under a GIF", MakeFullFolder, OnFullDisk("clip.wav -q --scale 1 --out run/full/x.gif"),
             1, "ffmpeg failed making run/full/x.gif", {"full"}},
        // At 1080p the MP4's frames take the encoder's one-pass YUV way and a
        // WebM's are VP9's: the same guard, the write errors the muxer's.
        Case{"a full disk under a 1080p MP4",
             MakeFullFolder, OnFullDisk("clip.wav -q --seconds 1 --size 1080p --out run/full/x.mp4"),
             1, "cannot write run/full/x.mp4: No space left on device", {"full"}},
        Case{"a file size limit under a 1080p MP4", nullptr,
             "ulimit -f 20; TOOL clip.wav -q --seconds 1 --size 1080p --out run/x.mp4", 1,
             "cannot write run/x.mp4: File too large", {}},
        Case{"a full disk under a 1080p WebM",
             MakeFullFolder, OnFullDisk("clip.wav -q --seconds 1 --size 1080p --out run/full/x.webm"),
             1, "cannot write run/full/x.webm: No space left on device", {"full"}},
        Case{"a file size limit under a 1080p WebM", nullptr,
             "ulimit -f 20; TOOL clip.wav -q --seconds 1 --size 1080p --out run/x.webm", 1,
             "cannot write run/x.webm: File too large", {}},
        Case{"two renders to one name at once", nullptr,
             std::string("TOOL clip.wav") + kMp4 + " & TOOL clip.wav" + kMp4 + "; a=$?; wait $!; exit $((a | $?))", 0,
             "wrote run/x.mp4", {"x.mp4"}, SoundIs("1", "22050")},
        Case{"a default output that fails", nullptr, "ulimit -f 20; TOOL clip.wav -q", 1,
             "cannot write out/clip.mp4: File too large", {}},
        // Names that are not files to replace: a FIFO would become a regular
        // file and its reader wait for nothing.
        Case{"a FIFO where the video goes", []() { return mkfifo((run + "/ff.mp4").c_str(), 0600) == 0; },
             "TOOL clip.wav -q --out run/ff.mp4", 1,
             "run/ff.mp4: is a named pipe (FIFO), which the tool does not write into", {"ff.mp4"},
             IsFifo("ff.mp4")},
        Case{"a FIFO where the contact sheet goes", []() { return mkfifo((run + "/s.png").c_str(), 0600) == 0; },
             std::string("TOOL clip.wav --sheet run/s.png") + kMp4, 1, "run/s.png: is a named pipe (FIFO)", {"s.png"},
             IsFifo("s.png")},
        Case{"a symbolic link to a device as the video", nullptr, "ln -s /dev/null run/null.gif && TOOL clip.wav "
             "-q --out run/null.gif", 1, "run/null.gif: is a character device", {"null.gif"}},
        // The folder one is in: its frames are moved in, and a second run
        // replaces its own frames there.
        Case{"the current folder as the frames folder, twice", nullptr,
             "mkdir run/here && cd run/here && TOOL ../../clip.wav -q --fps 5 --out . && "
             "TOOL ../../clip.wav -q --frames 3 --out ./", 0, "wrote ./ (3 frames", {"here"}, HoldsFrames("here", 3)},
        Case{"a frames folder named with a trailing /.", nullptr,
             "mkdir run/sub && TOOL clip.wav -q --fps 5 --out run/sub/.", 0, "wrote run/sub (10 frames", {"sub"},
             HoldsFrames("sub", 10)},
        Case{"the current folder with the user's file in it", MakeFrames({"mine/notes.txt"}),
             "cd run/mine && TOOL ../../clip.wav -q --out .", 1, ".: holds files other than frames", {"mine"},
             StillThere({"mine/notes.txt"})},
        // The default out/ cannot be made: the reason is mkdir's, not the
        // "No such file or directory" of writing into a folder that is not there.
        Case{"a read-only folder with the default output",
             []() { return mkdir((run + "/ro").c_str(), 0777) == 0 && CanMountTmpfs(); },
             "unshare -Urm sh -c 'mount --bind run/ro run/ro && mount -o remount,bind,ro run/ro && cd run/ro && "
             "TOOL ../../clip.wav -q'", 1, "cannot make the folder out for out/clip.mp4: Read-only file system",
             {"ro"}},
        // The video is complete and stays; the run still fails, since no one
        // was told.
        Case{"a summary that cannot be written (stdout on a full disk)", nullptr,
             std::string("TOOL clip.wav") + kMp4 + " > /dev/full", 1,
             "wrote run/x.mp4, but the summary could not be written to stdout (No space left on device)", {"x.mp4"}},
        Case{"a summary that cannot be written (stdout closed)", nullptr,
             std::string("TOOL clip.wav") + kMp4 + " >&-", 1,
             "wrote run/x.mp4, but the summary could not be written to stdout (Bad file descriptor)", {"x.mp4"}},
        Case{"a cut-off MP3's progress line on a terminal", nullptr,
             "script -qfec \"TOOL cut-long.mp3 --fps 10 --scale 1 --out run/x.mp4\" /dev/null > ../progress.txt", 0, "",
             {"x.mp4"}, ProgressTotalCorrectedBeforeTheEnd}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name;
      for (const char* c = info.param.what; *c; c++)
        if (isalnum(static_cast<unsigned char>(*c))) name += *c;
        else if (!name.empty() && name.back() != '_') name += '_';
      return name;
    });

// Each signal a user or a closing terminal sends, in the middle of each kind
// of output.
struct Interruption {
  int signal;
  const char* out;
  bool early;  // sent in the first moment: once the signal is held or caught, before the audio is opened
  const char* size = "320x200";  // 1080p goes the encoder's one-pass YUV way, 320x200 the RGB one
};

// Whether `signal` is in the mask of the process's status line `field`
// ("SigBlk", "SigCgt").
bool InMask(pid_t pid, const char* field, int signal) {
  std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find(std::string(field) + ":");
  if (at == std::string::npos) return false;
  unsigned long long mask = strtoull(status.c_str() + at + strlen(field) + 1, nullptr, 16);
  return (mask >> (signal - 1)) & 1;
}

class Interrupted : public Hostile, public testing::WithParamInterface<Interruption> {};

// Bytes that process `pid` has read (rchar of /proc/PID/io), or -1.
long long BytesRead(pid_t pid) {
  std::string io = ReadText("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar:");
  return at == std::string::npos ? -1 : strtoll(io.c_str() + at + 6, nullptr, 10);
}

// Whether the render of `tool` has got going: its temporary output holds a
// few frames, bytes (an MP4, written in the tool), or was given to an
// encoder of its own (ffmpeg making a GIF writes its file at the end only)
// that has read three frames' worth of 320 x 200 pixels.
bool Rendering(const char* out, pid_t tool) {
  for (const std::string& name : Listing(run)) {
    if (name.compare(0, 18, ".vortafen-preview-") != 0) continue;
    if (std::string(out).back() == '/') return Listing(run + "/" + name).size() >= 3;
    struct stat info;
    if (stat((run + "/" + name).c_str(), &info) == 0 && info.st_size > 0) return true;
    for (pid_t other : ProcessesWorkingIn(work))
      if (other != tool && BytesRead(other) >= 3 * 320 * 200 * 3) return true;
  }
  return false;
}

// Waits for the child to end, up to `seconds` (scaled); false if it has not.
bool Ended(pid_t pid, int* status, double seconds) {
  return WaitUntil(seconds, [&]() { return waitpid(pid, status, WNOHANG) == pid; }, 10);
}

TEST_P(Interrupted, MidRenderLeavesNothing) {
  const Interruption& c = GetParam();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    freopen((root + "/stdout").c_str(), "w", stdout);
    freopen((root + "/stderr").c_str(), "w", stderr);
    freopen("/dev/null", "r", stdin);
    execl(PREVIEW_TOOL, PREVIEW_TOOL, "long.wav", "--size", c.size, "--out", c.out, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (c.early) {
    // As early as the tool can know of it: while the program is still being
    // loaded, the signal is held; once its handlers are in, caught.
    bool held = false;
    EXPECT_TRUE(WaitUntil(
        20,
        [&]() {
          held = InMask(pid, "SigBlk", c.signal);
          return held || InMask(pid, "SigCgt", c.signal);
        },
        0))
        << "the signal was neither held nor caught within 20 s";
    kill(pid, c.signal);
    if (!held) std::printf("signal %d came after the handlers were in place\n", c.signal);
  } else {
    EXPECT_TRUE(WaitUntil(20, [&]() { return Rendering(c.out, pid); })) << "the render did not start within 20 s";
    kill(pid, c.signal);
  }
  int status = 0;
  if (!Ended(pid, &status, 20)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "still running 20 s after signal " << c.signal;
  }
  // Caught, cleaned up after, and then reported as a shell reports a
  // process the signal ended.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
  EXPECT_EQ(ReadText(root + "/stderr"), "vortafen-preview: interrupted; nothing written\n");
  EXPECT_TRUE(Listing(run).empty());
  EXPECT_TRUE(ProcessesWorkingIn(work).empty()) << "a process is still running";
}

INSTANTIATE_TEST_SUITE_P(Preview, Interrupted,
                         testing::Values(Interruption{SIGINT, "run/x.mp4", false},
                                         Interruption{SIGTERM, "run/x.mp4", false},
                                         Interruption{SIGHUP, "run/x.mp4", false},
                                         Interruption{SIGINT, "run/x.gif", false},
                                         Interruption{SIGTERM, "run/x.gif", false},
                                         Interruption{SIGHUP, "run/x.gif", false},
                                         Interruption{SIGINT, "run/f/", false},
                                         Interruption{SIGTERM, "run/f/", false},
                                         Interruption{SIGHUP, "run/f/", false},
                                         Interruption{SIGINT, "run/x.webm", false},
                                         Interruption{SIGTERM, "run/x.webm", false},
                                         Interruption{SIGINT, "run/x.mp4", false, "1080p"},
                                         Interruption{SIGTERM, "run/x.webm", false, "1080p"},
                                         // Every other signal that ends a process by default.
                                         Interruption{SIGQUIT, "run/x.mp4", false},
                                         Interruption{SIGUSR1, "run/x.mp4", false},
                                         Interruption{SIGUSR2, "run/x.gif", false},
                                         Interruption{SIGALRM, "run/f/", false},
                                         Interruption{SIGPIPE, "run/x.mp4", false},
                                         Interruption{SIGVTALRM, "run/x.mp4", false},
                                         Interruption{SIGRTMIN + 1, "run/x.mp4", false},
                                         // In the first moment.
                                         Interruption{SIGINT, "run/x.mp4", true},
                                         Interruption{SIGTERM, "run/x.mp4", true},
                                         Interruption{SIGHUP, "run/x.mp4", true},
                                         Interruption{SIGQUIT, "run/f/", true}));

// A plug-in from tests/preview/fixtures/hanging_plugin.cpp that hangs or
// crashes (VORTAFEN_FAULT), under a render to each kind of output.
struct Fault {
  const char* fault;
  const char* audio;
  const char* out;
  int signal;         // sent once the render is going, or 0
  std::string says;   // the whole line after "vortafen-preview: "
  std::set<std::string> left;  // what run/ holds afterwards
};

class FaultyPlugin : public Hostile, public testing::WithParamInterface<Fault> {};

TEST_P(FaultyPlugin, EndsWithOneLineAndNothingLeft) {
  const Fault& c = GetParam();
  const std::string hangMark = root + "/hang.entered";
  unlink(hangMark.c_str());
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    setenv("VORTAFEN_FAULT", c.fault, 1);
    setenv("VORTAFEN_FAULT_MARK", hangMark.c_str(), 1);
    freopen((root + "/stdout").c_str(), "w", stdout);
    freopen((root + "/stderr").c_str(), "w", stderr);
    freopen("/dev/null", "r", stdin);
    execl(PREVIEW_TOOL, PREVIEW_TOOL, c.audio, "--scale", "1", "--plugin", FAULTY_PLUGIN, "--out", c.out,
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (c.signal) {
    // The plug-in marks the hung call (Initialize, or the fifth frame, after
    // the outputs are open) as it enters it: the signal then meets a host
    // that waits on a call which never returns.
    EXPECT_TRUE(WaitUntil(20, [&]() { return access(hangMark.c_str(), F_OK) == 0; }))
        << c.fault << ": the plug-in did not enter its hang within 20 s";
    ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "ended before the signal";
    kill(pid, c.signal);
  }
  int status = 0;
  // The host gives a call in progress 0.2 s once asked to stop, then ends
  // with its line; one that waited for the hung call would never end. The
  // limit only says when to give up on it, so a busy machine passes.
  if (!Ended(pid, &status, 20)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << c.fault << ": still running " << 20 * TimeFactor() << " s after the signal or the fault";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), c.signal ? 128 + c.signal : 1);
  EXPECT_EQ(ReadText(root + "/stderr"), std::string("vortafen-preview: ") + c.says + "\n");
  EXPECT_EQ(Listing(run), c.left);
  if (!c.left.empty()) EXPECT_NE(ReadText(root + "/stdout").find("wrote run/x.mp4"), std::string::npos);
  EXPECT_TRUE(ProcessesWorkingIn(work).empty()) << "a process is still running";
}

const std::string kCrashed = std::string(FAULTY_PLUGIN) + ": the plug-in crashed ";

INSTANTIATE_TEST_SUITE_P(
    Preview, FaultyPlugin,
    testing::Values(Fault{"hang", "long.wav", "run/x.mp4", SIGINT, "interrupted; nothing written"},
                    Fault{"hang", "long.wav", "run/x.gif", SIGTERM, "interrupted; nothing written"},
                    Fault{"hang", "long.wav", "run/f/", SIGHUP, "interrupted; nothing written"},
                    Fault{"hang-initialize", "long.wav", "run/x.mp4", SIGINT, "interrupted; nothing written"},
                    Fault{"segfault", "long.wav", "run/x.mp4", 0,
                          kCrashed + "(a segmentation fault); nothing written"},
                    Fault{"segfault", "long.wav", "run/f/", 0,
                          kCrashed + "(a segmentation fault); nothing written"},
                    Fault{"abort", "long.wav", "run/x.gif", 0, kCrashed + "(abort); nothing written"},
                    // A crash once the render is complete takes nothing away.
                    Fault{"segfault-at-end", "clip.wav", "run/x.mp4", 0,
                          kCrashed + "(a segmentation fault); the output was complete", {"x.mp4"}}),
    [](const testing::TestParamInfo<Fault>& info) {
      std::string name;
      for (const char* c = info.param.fault; *c; c++)
        name += isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      const std::string out = info.param.out;
      name += out.back() == '/' ? "_frames" : out.find(".gif") != std::string::npos ? "_gif" : "_mp4";
      return name + (info.param.signal ? "_signal_" + std::to_string(info.param.signal) : "");
    });

// The tool's own peak memory (VmHWM, not ffmpeg's) over a whole render to
// the end of the track: an MP4 at one frame a second, so that decoding and
// the sound dominate. Read while it runs; the peak only ever grows.
long PeakKilobytes(const std::string& audio, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    freopen("/dev/null", "w", stdout);
    execl(PREVIEW_TOOL, PREVIEW_TOOL, audio.c_str(), "-q", "--fps", "1", "--scale", "1", "--out", out.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return -1;
  long peak = -1;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    std::string text = ReadText("/proc/" + std::to_string(pid) + "/status");
    size_t at = text.find("VmHWM:");
    if (at != std::string::npos) peak = std::max(peak, strtol(text.c_str() + at + 6, nullptr, 10));
    usleep(10000);  // a sample's interval while the render runs, not a wait for anything
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

TEST_F(Hostile, MemoryDoesNotGrowWithTheTrack) {
  WriteTone(run + "/short.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 3 * 60);
  WriteTone(run + "/long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 30 * 60);
  long shortPeak = PeakKilobytes("run/short.wav", "run/short.mp4");
  long longPeak = PeakKilobytes("run/long.wav", "run/long.mp4");
  ASSERT_GT(shortPeak, 0);
  ASSERT_GT(longPeak, 0);
  auto streams = Probe(run + "/long.mp4", root);
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0]["nb_read_frames"], "1800");
  EXPECT_LE(static_cast<double>(longPeak), 1.5 * static_cast<double>(shortPeak))
      << "3 minutes: " << shortPeak << " kB, 30 minutes: " << longPeak << " kB";
}

}  // namespace
