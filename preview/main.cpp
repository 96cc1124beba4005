// vortafen-preview: renders the effect for an audio file to a video, as a
// live host would drive the plug-in, one frame per video frame.
// The glue only: options, audio, plug-in, analysis, output live in their files.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/analysis.h"
#include "preview/audio.h"
#include "preview/options.h"
#include "preview/picture.h"
#include "host/link.h"
#include "preview/png.h"
#include "preview/progress.h"
#include "host/soundtrack.h"
#include "preview/video_output.h"

#ifndef VORTAFEN_BUILD_PLUGIN
#define VORTAFEN_BUILD_PLUGIN ""
#endif
#ifndef VORTAFEN_BUILD_WINE_HOST
#define VORTAFEN_BUILD_WINE_HOST ""
#endif

static volatile sig_atomic_t interrupted = 0;
static void OnInterrupt(int) { interrupted = 1; }

static int Fail(const std::string& message) {
  fprintf(stderr, "vortafen-preview: %s\n", message.c_str());
  return 1;
}

static bool IsFile(const std::string& path) {
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

static std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

static std::string ProgramFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  return FolderOf(path);
}

// Beside the program (an installed copy), then the build tree it came from.
static std::string FindNativePlugin() {
  const std::string here = ProgramFolder();
  for (const std::string& candidate :
       {here + "/libvortafen.so", here + "/../plugin/libvortafen.so", std::string(VORTAFEN_BUILD_PLUGIN)})
    if (IsFile(candidate)) return candidate;
  return "";
}

static std::string FindWineHost(const std::string& given, const std::string& dll) {
  if (!given.empty()) return IsFile(given) ? given : "";
  for (const std::string& candidate :
       {FolderOf(dll) + "/vortafen-preview-host.exe", std::string(VORTAFEN_BUILD_WINE_HOST)})
    if (IsFile(candidate)) return candidate;
  return "";
}

static std::string StemOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

static double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Everything that a failure must undo, in one place.
struct Render {
  PluginLink link;
  SignalAnalyzer analyzer = {};
  bool analyzerMade = false;
  VideoOutput video;
  bool videoOpen = false;
  std::string soundtrackWav;  // the built-in soundtrack, written for ffmpeg
  std::string sheetTemp;
};

static void Abandon(Render* render) {
  if (render->videoOpen) AbandonVideoOutput(&render->video);
  render->videoOpen = false;
  if (!render->sheetTemp.empty()) unlink(render->sheetTemp.c_str());
  render->sheetTemp.clear();
}

static void Release(Render* render) {
  Abandon(render);
  ClosePluginLink(&render->link);
  if (render->analyzerMade) DestroyAnalyzer(&render->analyzer);
  if (!render->soundtrackWav.empty()) unlink(render->soundtrackWav.c_str());
}

static int Run(const PreviewOptions& options, Render* render) {
  // The audio.
  AudioClip clip;
  std::string error;
  const bool builtIn = options.audioPath.empty();
  if (builtIn) {
    clip.mono = SynthesizeSoundtrack(kSoundtrackSeconds, kSoundtrackSampleRate);
    clip.sampleRate = kSoundtrackSampleRate;
  }
  else if (!LoadAudio(options.audioPath, &clip, &error)) return Fail(error);

  long frameCount = static_cast<long>(
      (static_cast<long long>(clip.mono.size()) * options.fps + clip.sampleRate - 1) / clip.sampleRate);
  if (options.frames > 0 && options.frames < frameCount) frameCount = options.frames;
  if (options.seconds > 0) {
    long limit = std::max(1L, static_cast<long>(std::lround(options.seconds * options.fps)));
    if (limit < frameCount) frameCount = limit;
  }

  // The plug-in, and the input chosen by name from its table.
  std::string pluginPath = options.pluginPath.empty() ? FindNativePlugin() : options.pluginPath;
  if (pluginPath.empty())
    return Fail("libvortafen.so not found beside the program or in its build tree; build it with "
                "`make native` or name a plug-in with --plugin");
  std::string wineHost;
  if (IsWindowsDll(pluginPath)) {
    if (!IsFile(pluginPath)) return Fail(pluginPath + ": no such file");
    wineHost = FindWineHost(options.wineHostPath, pluginPath);
    if (wineHost.empty())
      return Fail(options.wineHostPath.empty()
                      ? "vortafen-preview-host.exe, which runs a .dll under Wine, is not built; run "
                        "`make dist` or name it with --wine-host"
                      : options.wineHostPath + ": no such file");
  } else if (!IsFile(pluginPath)) {
    return Fail(pluginPath + ": no such file");
  }
  if (!OpenPluginLink(pluginPath, wineHost, &render->link, &error)) return Fail(error);
  int selector = 0;
  {
    std::vector<const char*> names;
    for (const std::string& name : render->link.names) names.push_back(name.c_str());
    selector = FindInputSelector(names.data(), static_cast<int>(names.size()), options.inputName.c_str());
    if (selector == 0) {
      std::string listed;
      for (const std::string& name : render->link.names) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
      return Fail(pluginPath + ": no input named \"" + options.inputName + "\" (it has " +
                  (listed.empty() ? std::string("none") : listed) + ")");
    }
  }
  if (!StartPluginLink(&render->link, &error)) return Fail(error);
  if (!CreateAnalyzer(&render->analyzer)) return Fail("cannot set up the FFT");
  render->analyzerMade = true;

  // The outputs, under temporary names until they are complete.
  std::string outPath = options.outPath;
  if (outPath.empty()) {
    mkdir("out", 0777);
    outPath = "out/" + (builtIn ? std::string("vortafen") : StemOf(options.audioPath)) + ".mp4";
  }
  OutputKind kind = options.outputKind;
  ClassifyOutput(outPath, &kind);
  std::string audioForVideo = options.audioPath;
  if (builtIn && kind == kOutputMp4) {
    const char* folder = getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/vortafen-soundtrack-XXXXXX.wav";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemps(name.data(), 4);
    if (fd < 0) return Fail("cannot make a temporary file for the soundtrack in " + pattern.substr(0, pattern.rfind('/')));
    close(fd);
    render->soundtrackWav = name.data();
    if (!WriteWav(render->soundtrackWav, clip, &error)) return Fail(error);
    audioForVideo = render->soundtrackWav;
  }
  if (!options.sheetPath.empty()) {
    render->sheetTemp = TemporaryName(options.sheetPath);
    FILE* probe = fopen(render->sheetTemp.c_str(), "wb");
    if (!probe) {
      render->sheetTemp.clear();
      return Fail("cannot write " + options.sheetPath + ": " + strerror(errno));
    }
    fclose(probe);
  }
  const int width = kImageWidth * options.scale, height = kImageHeight * options.scale;
  VideoSettings settings = {kind, outPath, options.scale, options.fps, audioForVideo, frameCount};
  if (!OpenVideoOutput(settings, &render->video, &error)) return Fail(error);
  render->videoOpen = true;

  // The frames.
  ContactSheet sheet;
  PlanContactSheet(frameCount, &sheet);
  size_t nextCell = 0;
  FrameSignals signals = {};
  signals.selector = static_cast<uint8_t>(selector);
  const bool showProgress = !options.quiet && isatty(2) && frameCount >= 50;
  const double start = Now();
  double lastShown = 0;
  for (long frame = 0; frame < frameCount; frame++) {
    if (interrupted) return Fail("interrupted; nothing written");
    const int64_t centre = static_cast<int64_t>(frame) * clip.sampleRate / options.fps;
    AnalyzeFrame(&render->analyzer, clip.mono.data(), clip.mono.size(), centre, options.gain, &signals);
    if (!RenderLinkFrame(&render->link, signals, &error)) return Fail(error);
    const uint32_t* image = LinkImage(&render->link);
    while (nextCell < sheet.frameIndices.size() && sheet.frameIndices[nextCell] == frame)
      PlaceInContactSheet(&sheet, static_cast<int>(nextCell++), image);
    if (!WriteVideoFrame(&render->video, image, &error)) return Fail(error);
    double now = Now();
    if (showProgress && (now - lastShown >= 0.1 || frame + 1 == frameCount)) {
      fprintf(stderr, "\r%s\033[K", FormatProgress(frame + 1, frameCount, now - start).c_str());
      lastShown = now;
    }
  }
  if (showProgress) fputc('\n', stderr);
  if (interrupted) return Fail("interrupted; nothing written");

  if (!FinishVideoOutput(&render->video, &error)) return Fail(error);
  render->videoOpen = false;
  if (!options.sheetPath.empty()) {
    if (!WritePng(render->sheetTemp, sheet.pixels.data(), sheet.width, sheet.height, &error))
      return Fail(error);
    if (rename(render->sheetTemp.c_str(), options.sheetPath.c_str()) != 0)
      return Fail("cannot move the contact sheet to " + options.sheetPath);
    render->sheetTemp.clear();
  }
  const double elapsed = Now() - start;
  printf("wrote %s (%ld frames, %dx%d, %.1f s of %s, rendered in %.1f s)\n", outPath.c_str(),
         frameCount, width, height, static_cast<double>(frameCount) / options.fps,
         builtIn ? "the built-in soundtrack" : options.audioPath.c_str(), elapsed);
  if (!options.sheetPath.empty()) printf("wrote %s (contact sheet)\n", options.sheetPath.c_str());
  return 0;
}

int main(int argc, char** argv) {
  PreviewOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return Fail(error);
  if (options.help) {
    fputs(kUsageText, stdout);
    return 0;
  }
  // A dead ffmpeg or Wine host shows as a failed write, not as a silent death.
  signal(SIGPIPE, SIG_IGN);
  struct sigaction onInterrupt = {};
  onInterrupt.sa_handler = OnInterrupt;
  sigaction(SIGINT, &onInterrupt, nullptr);
  sigaction(SIGTERM, &onInterrupt, nullptr);

  Render render;
  int status = Run(options, &render);
  if (status != 0) Abandon(&render);
  Release(&render);
  return status;
}
