// vortafen-preview: renders the effect for an audio file to a video, as a
// live host would drive the plug-in, one frame per video frame.
// The glue only: options, audio, plug-in, analysis, output live in their files.
#include <errno.h>
#include <fcntl.h>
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
#include "host/frame_clock.h"
#include "host/link.h"
#include "host/locate.h"
#include "host/soundtrack.h"
#include "preview/audio.h"
#include "preview/background.h"
#include "preview/crash_cleanup.h"
#include "preview/frames_in_place.h"
#include "host/ending_signals.h"
#include "preview/options.h"
#include "preview/output_guard.h"
#include "preview/output_target.h"
#include "preview/picture.h"
#include "preview/png.h"
#include "preview/progress.h"
#include "preview/temporary.h"
#include "preview/video_output.h"
#include "version.h"

// Set by every signal that would end the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, ...); every loop and every wait looks at it.
static volatile sig_atomic_t interrupted = 0;
static void OnInterrupt(int) { interrupted = 1; }

// A progress line is on the terminal without its newline.
static bool progressOpen = false;

static void SetProgressOpen(bool open) {
  progressOpen = open;
  NoteCrashLineOpen(open);
}

static int Fail(const std::string& message) {
  if (progressOpen) fputc('\n', stderr);
  SetProgressOpen(false);
  // Names in the line are the user's and may hold any byte but '/' and NUL.
  fprintf(stderr, "vortafen-preview: %s\n",
          interrupted ? "interrupted; nothing written" : EscapeControls(message).c_str());
  return 1;
}

static std::string StemOf(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// "sub/." names the folder sub: said so, a frames folder's temporary folder
// would be made inside it rather than beside it, and a symbolic link named
// "sub" would be followed rather than refused.
static std::string WithoutDotEnding(const std::string& path) {
  std::string trimmed = path;
  bool dotted = false;
  for (;;) {
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    if (trimmed.size() <= 2 || trimmed.compare(trimmed.size() - 2, 2, "/.") != 0) break;
    trimmed.resize(trimmed.size() - 2);
    dotted = true;
  }
  return dotted ? trimmed : path;  // other names as the user gave them, for the messages
}

static double Now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Everything that a failure must undo, in one place.
struct Render {
  AudioClip soundtrack;   // the built-in one, when no file is given
  AudioStream audio;
  PluginLink link;
  SignalAnalyzer analyzer = {};
  bool analyzerMade = false;
  SampleWindow window;
  VideoOutput video;
  bool videoOpen = false;
  std::string sheetTemp;
  bool madeOutFolder = false;  // the default out/, made by this run
  bool framesInPlace = false;  // frames for the current folder (preview/frames_in_place.h)
};

// Once the outputs are gone by other means, the crash handler forgets them.
static void ForgetForCrash() {
  NoteCrashChild(-1);
  NoteCrashFile(kCrashVideoSlot, "");
  NoteCrashFile(kCrashSheetSlot, "");
  NoteCrashFolder("");
}

static void Abandon(Render* render) {
  ForgetForCrash();
  if (render->videoOpen) AbandonVideoOutput(&render->video);
  render->videoOpen = false;
  if (!render->sheetTemp.empty()) unlink(render->sheetTemp.c_str());
  render->sheetTemp.clear();
}

static void Release(Render* render) {
  Abandon(render);
  ClosePluginLink(&render->link);
  if (render->analyzerMade) DestroyAnalyzer(&render->analyzer);
  render->analyzerMade = false;
  CloseAudio(&render->audio);
}

// The frames of `samples` samples at `fps`, counted as every host counts
// them (host/frame_clock): the last one starts before the end.
static long FrameCount(int64_t samples, int rate, int fps) {
  return static_cast<long>(FramesForSamples(samples, rate, fps, 1));
}

// The frame count of a file, read once through to its real end (or until
// `limit` frames are certain), for a contact sheet that must know it before
// the first frame. The file's own claim is not trusted: cut-off files and
// streamed ones claim too much or nothing.
static bool CountFrames(const std::string& path, int fps, long limit, long* frames, std::string* error) {
  AudioStream stream;
  if (!OpenAudio(path, &interrupted, &stream, error)) return false;
  int64_t samples = 0;
  long got;
  const float* piece;
  int channels;
  while ((got = ReadAudio(&stream, &piece, &channels, error)) > 0) {
    samples += got;
    if (FrameCount(samples, stream.sampleRate, fps) >= limit || interrupted) break;
  }
  *frames = std::min(limit, FrameCount(samples, stream.sampleRate, fps));
  CloseAudio(&stream);
  return got >= 0;
}

struct FrameLoop {
  Render* render;
  const PreviewOptions* options;
  int sampleRate;
  FrameSignals signals;
  ContactSheet sheet;
  size_t nextCell;
  long shownTotal;  // for the progress line: the frame count, a file's claim, or 0
  bool showProgress;
  double start, lastShown;
  float window[kFftSize];
};

// How far ahead of the frames an MP4's sound is decoded and encoded: at least
// one frame's time (fps is 1 or more), since the sound runs to the end of the
// last frame's time, past that frame's window.
static const int kSoundLeadSeconds = 1;

static bool RenderOne(FrameLoop* loop, long frame, std::string* error) {
  if (interrupted) return false;
  Render* render = loop->render;
  CopyWindow(&render->window, CentreOfFrame(frame, loop->sampleRate, loop->options->fps, 1), loop->window);
  AnalyzeWindow(&render->analyzer, loop->window, loop->options->gain, &loop->signals);
  if (!RenderLinkFrame(&render->link, loop->signals, error)) return false;
  const uint32_t* image = LinkImage(&render->link);
  while (loop->nextCell < loop->sheet.frameIndices.size() && loop->sheet.frameIndices[loop->nextCell] == frame)
    PlaceInContactSheet(&loop->sheet, static_cast<int>(loop->nextCell++), image);
  if (!WriteVideoFrame(&render->video, image, error)) return false;
  double now = Now();
  if (loop->showProgress && now - loop->lastShown >= 0.1) {
    long total = loop->shownTotal > frame ? loop->shownTotal : 0;
    fprintf(stderr, "\r%s\033[K", FormatProgress(frame + 1, total, now - loop->start).c_str());
    SetProgressOpen(true);
    loop->lastShown = now;
  }
  return true;
}

static int Run(const PreviewOptions& options, Render* render) {
  if (interrupted) return Fail("interrupted");
  // The audio.
  std::string error;
  const bool builtIn = options.audioPath.empty();
  if (builtIn) {
    render->soundtrack = AudioClip{SynthesizeSoundtrack(kSoundtrackSeconds, kSoundtrackSampleRate),
                                   kSoundtrackSampleRate};
    OpenClip(render->soundtrack, &render->audio);
  } else if (!OpenAudio(options.audioPath, &interrupted, &render->audio, &error)) {
    return Fail(error);
  }
  const int rate = render->audio.sampleRate;

  // The frame, and the picture behind the effect: a picture that cannot be
  // read is refused before the plug-in is loaded.
  const int width = options.width > 0 ? options.width : kImageWidth * options.scale;
  const int height = options.width > 0 ? options.height : kImageHeight * options.scale;
  const FrameLayout layout = PlanFrameLayout(
      width, height, options.fit, options.width > 0 ? options.filter
                                                    : (options.filter == kFilterAuto ? kFilterNearest : options.filter));
  std::vector<uint32_t> picture;
  const bool pictureFile = !options.background.empty() && options.background != "cover";
  if (!options.background.empty()) {
    BackgroundPicture background;
    const bool read = pictureFile ? ReadPictureFile(options.background, &background, &error)
                                  : ReadCoverArt(options.audioPath, &background, &error);
    if (!read) return Fail(error);
    if (!FitPicture(background, width, height, &picture)) return Fail("cannot fit the background: out of memory");
  }

  long limit = LONG_MAX;
  if (options.frames > 0) limit = options.frames;
  if (options.seconds > 0) limit = std::max(1L, static_cast<long>(std::lround(options.seconds * options.fps)));
  // The frame count, where it is known before the first frame.
  long known = -1;
  if (builtIn)
    known = std::min(limit, FrameCount(static_cast<int64_t>(render->soundtrack.mono.size()), rate, options.fps));
  else if (!options.sheetPath.empty() && !CountFrames(options.audioPath, options.fps, limit, &known, &error))
    return Fail(error);

  // The plug-in, and the input chosen by name from its table.
  std::string pluginPath = options.pluginPath.empty() ? FindNativePlugin(ProgramFolder()) : options.pluginPath;
  if (pluginPath.empty())
    return Fail("libvortafen.so not found beside the program or in its build tree; build it with "
                "`make native` or name a plug-in with --plugin");
  std::string wineHost;
  if (IsWindowsDll(pluginPath) && IsFile(pluginPath)) {
    if (!options.wineHostPath.empty() && !IsFile(options.wineHostPath))
      return Fail(options.wineHostPath + ": no such file");
    wineHost = options.wineHostPath.empty() ? FindWineHost(pluginPath) : options.wineHostPath;
    if (wineHost.empty())
      return Fail("vortafen-preview-host.exe, which runs a .dll under Wine, is not built; run "
                  "`make dist` or name it with --wine-host");
  }
  // A folder, a device or a library cut short is refused before it is mapped.
  std::string problem = PluginFileProblem(pluginPath);
  if (!problem.empty()) return Fail(problem);
  // The outputs' names, checked against every file the run reads before
  // anything is made: a render must never destroy its own input.
  std::string outPath = options.outPath;
  const bool defaultOut = outPath.empty();
  if (defaultOut) outPath = "out/" + (builtIn ? std::string("vortafen") : StemOf(options.audioPath)) + ".mp4";
  if (options.outputKind == kOutputFrames && !NamesCurrentFolder(outPath)) outPath = WithoutDotEnding(outPath);
  {
    OutputKind planned = options.outputKind;
    ClassifyOutput(outPath, &planned);
    std::vector<GuardedInput> inputs = {{"the plug-in", LookUpPath(pluginPath)}};
    if (!builtIn) inputs.push_back({"the audio file", LookUpPath(options.audioPath)});
    if (pictureFile) inputs.push_back({"the background picture", LookUpPath(options.background)});
    if (!wineHost.empty()) inputs.push_back({"the Windows host program", LookUpPath(wineHost)});
    std::vector<PlannedOutput> outputs = {{planned == kOutputFrames, LookUpPath(outPath)}};
    if (!options.sheetPath.empty()) outputs.push_back({false, LookUpPath(options.sheetPath)});
    std::string taken = OutputTakenBySpecialFile(outputs);
    if (!taken.empty()) return Fail(taken);
    std::string clash = OutputReplacesInput(inputs, outputs);
    if (!clash.empty()) return Fail(clash);
  }
  // Where the files go, through links; read-only files and names too long
  // are refused here, before the first frame.
  OutputTarget videoTarget, sheetTarget;
  OutputKind outKind = options.outputKind;
  ClassifyOutput(outPath, &outKind);
  if (outKind == kOutputFrames) {
    if (!CheckNameLength(outPath, outPath, &error)) return Fail(error);
  } else if (!ResolveOutputTarget(outPath, &videoTarget, &error)) {
    return Fail(error);
  }
  if (!options.sheetPath.empty() && !ResolveOutputTarget(options.sheetPath, &sheetTarget, &error))
    return Fail(error);
  render->link.cancel = &interrupted;
  NoteCrashPlugin(pluginPath);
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

  // The outputs, under temporary names until they are all complete.
  if (defaultOut) {
    if (mkdir("out", 0777) == 0) render->madeOutFolder = true;
    else if (errno != EEXIST) return Fail("cannot make the folder out for " + outPath + ": " + strerror(errno));
  }
  if (render->madeOutFolder) NoteCrashMadeFolder("out");
  OutputKind kind = options.outputKind;
  ClassifyOutput(outPath, &kind);
  render->framesInPlace = kind == kOutputFrames && NamesCurrentFolder(outPath);
  if (!options.sheetPath.empty()) {
    struct stat info;
    if (stat(options.sheetPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      return Fail(options.sheetPath + ": is a folder");
    std::string reason;
    if (!CreateTemporaryFile(sheetTarget.path, &render->sheetTemp, &reason))
      return Fail("cannot write " + options.sheetPath + ": " + reason);
    if (sheetTarget.exists) chmod(render->sheetTemp.c_str(), sheetTarget.mode);
    NoteCrashFile(kCrashSheetSlot, render->sheetTemp);
  }
  VideoSettings settings;
  settings.kind = kind;
  // In place, the temporary folder is made inside the current one, "."'s.
  settings.path = render->framesInPlace ? std::string(".") : outPath;
  settings.target = videoTarget.path;
  settings.keepMode = videoTarget.exists ? videoTarget.mode : 0;
  settings.scale = options.scale;
  settings.layout = layout;
  settings.picture = std::move(picture);
  settings.opacity = options.opacity;
  settings.preset = options.preset;
  settings.crf = options.crf;
  settings.soundBitRate = options.audioBitRate;
  settings.fps = options.fps;
  settings.soundRate = kind == kOutputMp4 ? rate : 0;
  // The source's channels; the output keeps or downmixes them
  // (VideoSoundChannels). The analysis takes its own mono mix regardless.
  settings.soundChannels = render->audio.channels;
  if (!OpenVideoOutput(settings, &interrupted, &render->video, &error)) return Fail(error);
  render->videoOpen = true;
  if (kind == kOutputFrames) NoteCrashFolder(render->video.tempPath);
  else NoteCrashFile(kCrashVideoSlot, render->video.tempPath);
  NoteCrashChild(render->video.ffmpeg.pid);  // a GIF's ffmpeg; -1 for the others

  // The frames, as the audio arrives: each frame is rendered as soon as its
  // window is complete, and the window keeps no more than one FFT's samples.
  FrameLoop loop;
  loop.render = render;
  loop.options = &options;
  loop.sampleRate = rate;
  loop.signals = {};
  loop.signals.selector = static_cast<uint8_t>(selector);
  if (known >= 0) PlanContactSheet(known, &loop.sheet);
  loop.nextCell = 0;
  loop.shownTotal = known;
  // A total taken from the file's header is a claim, corrected below as the
  // decoding proves it wrong.
  const bool totalClaimed = known < 0 && render->audio.lengthHint > 0;
  if (totalClaimed)
    loop.shownTotal = std::min(limit, FrameCount(render->audio.lengthHint, rate, options.fps));
  else if (known < 0)
    loop.shownTotal = limit == LONG_MAX ? 0 : limit;
  loop.showProgress = !options.quiet && isatty(2) && (loop.shownTotal == 0 || loop.shownTotal >= 50);
  loop.start = Now();
  loop.lastShown = 0;
  ResetSampleWindow(&render->window);

  const long frameCap = known >= 0 ? known : limit;
  // The video's sound stops where its pictures do.
  const int64_t soundCap = frameCap == LONG_MAX
                               ? INT64_MAX
                               : (static_cast<int64_t>(frameCap) * rate + options.fps - 1) / options.fps;
  // Decoded samples wait in `queued` until the window takes them. For an MP4
  // the decoding runs kSoundLeadSeconds ahead of the frame being drawn; the
  // muxer holds the sound's packets until the frames' catch up with them.
  const int64_t lead = kind == kOutputMp4 ? static_cast<int64_t>(rate) * kSoundLeadSeconds : 0;
  std::vector<float> queued;
  size_t queuedStart = 0;
  int64_t decoded = 0, soundSent = 0;
  long frame = 0;
  bool streamEnded = false;
  while (frame < frameCap) {
    const int64_t windowEnd = WindowEnd(CentreOfFrame(frame, loop.sampleRate, options.fps, 1));
    while (!streamEnded && decoded < windowEnd + lead) {
      const float* samples = nullptr;
      int channels = 1;
      long got = ReadAudio(&render->audio, &samples, &channels, &error);
      if (got < 0) return Fail(error);
      if (got == 0) {
        streamEnded = true;
        // The real count, shown at once: a cut-off file's header claims
        // twice its length, and the bar would jump from half to the end.
        const long real = std::min(limit, FrameCount(decoded, rate, options.fps));
        if (known < 0 && loop.shownTotal != real) {
          loop.shownTotal = real;
          loop.lastShown = 0;
        }
        break;
      }
      decoded += got;
      // More than the header claimed: the total is unknown until the end,
      // or the limit once the audio reaches it.
      if (totalClaimed && loop.shownTotal > 0 && FrameCount(decoded, rate, options.fps) > loop.shownTotal)
        loop.shownTotal = FrameCount(decoded, rate, options.fps) >= limit ? limit : 0;
      if (soundSent < soundCap) {
        long give = static_cast<long>(std::min<int64_t>(got, soundCap - soundSent));
        if (!WriteVideoSound(&render->video, samples, give, channels, &error)) return Fail(error);
        soundSent += give;
      }
      if (queuedStart > 0 && queuedStart >= queued.size() / 2) {
        queued.erase(queued.begin(), queued.begin() + static_cast<long>(queuedStart));
        queuedStart = 0;
      }
      size_t at = queued.size();
      queued.resize(at + static_cast<size_t>(got));
      MixToMono(samples, got, channels, queued.data() + at);
    }
    queuedStart += AppendSamples(&render->window, queued.data() + queuedStart, queued.size() - queuedStart, windowEnd);
    if (render->window.count < windowEnd) break;  // the stream has ended before this window
    if (!RenderOne(&loop, frame++, &error)) return Fail(error);
  }
  if (!EndVideoSound(&render->video, &error)) return Fail(error);
  // The frames whose windows reach past the track's end, with silence there.
  const long frameCount =
      known >= 0 || !streamEnded ? frameCap : std::min(limit, FrameCount(decoded, rate, options.fps));
  while (frame < frameCount)
    if (!RenderOne(&loop, frame++, &error)) return Fail(error);
  if (loop.showProgress) {
    fprintf(stderr, "\r%s\033[K\n", FormatProgress(frameCount, frameCount, Now() - loop.start).c_str());
    SetProgressOpen(false);
  }
  if (interrupted) return Fail("interrupted");

  // Everything complete under its temporary name, then all moved at once.
  if (!CompleteVideoOutput(&render->video, &error)) return Fail(error);
  NoteCrashChild(-1);  // reaped
  if (!options.sheetPath.empty()) {
    std::string reason;
    if (!WritePng(render->sheetTemp, loop.sheet.pixels.data(), loop.sheet.width, loop.sheet.height, &reason))
      return Fail("cannot write " + options.sheetPath + ": " + reason);
    if (rename(render->sheetTemp.c_str(), sheetTarget.path.c_str()) != 0)
      return Fail("cannot write " + options.sheetPath + ": " + strerror(errno));
    render->sheetTemp.clear();
  }
  const bool committed = render->framesInPlace ? MoveFramesInPlace(render->video.tempPath, ".", &error)
                                               : CommitVideoOutput(&render->video, &error);
  if (!committed) {
    if (!options.sheetPath.empty()) unlink(sheetTarget.path.c_str());
    return Fail(error);
  }
  if (render->framesInPlace) render->video.tempPath.clear();
  render->videoOpen = false;
  ForgetForCrash();
  NoteCrashOutputsDone();
  const double elapsed = Now() - loop.start;
  printf("wrote %s (%ld frames, %dx%d, %.1f s of %s, rendered in %.1f s)\n", EscapeControls(outPath).c_str(),
         frameCount, width, height, static_cast<double>(frameCount) / options.fps,
         builtIn ? "the built-in soundtrack" : EscapeControls(options.audioPath).c_str(), elapsed);
  if (!options.sheetPath.empty()) printf("wrote %s (contact sheet)\n", EscapeControls(options.sheetPath).c_str());
  // Out before the plug-in's destroyInstance, which may yet crash. The
  // outputs are complete and stay; a summary no one can read is still a
  // failure to report (stdout on a full disk, or closed).
  if (fflush(stdout) != 0 || ferror(stdout))
    return Fail("wrote " + outPath + ", but the summary could not be written to stdout (" + strerror(errno) + ")");
  return 0;
}

// SIGPIPE and SIGXFSZ that the kernel raises for our own write (to a dead
// ffmpeg or Wine host, or past a file size limit) come from this process:
// the write fails and says so. Sent by anyone else, they end the run.
static void OnWriteSignal(int, siginfo_t* info, void*) {
  if (info->si_pid != getpid()) interrupted = 1;
}

// Every signal whose default action ends the process, other than the faults
// (the crash handler's). One that the caller has ignored (nohup, a
// background job of a shell) stays ignored.
static void InstallSignalHandlers() {
  sigset_t held;
  EndingSignals(&held);
  // No SA_RESTART: a signal also cuts a blocking call short.
  struct sigaction onInterrupt = {}, onWrite = {};
  onInterrupt.sa_handler = OnInterrupt;
  onWrite.sa_sigaction = OnWriteSignal;
  onWrite.sa_flags = SA_SIGINFO;
  for (int signalNumber = 1; signalNumber < NSIG; signalNumber++) {
    if (!sigismember(&held, signalNumber)) continue;
    struct sigaction current;
    if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    const bool fromWrites = signalNumber == SIGPIPE || signalNumber == SIGXFSZ;
    sigaction(signalNumber, fromWrites ? &onWrite : &onInterrupt, nullptr);
  }
  InstallCrashHandler();
  // vortafen-preview held them while this program was loaded; one that came
  // meanwhile arrives now.
  sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

// A stdout or stderr the caller closed would be taken by the next file the
// run opens (a temporary output, a pipe to ffmpeg), and the summary or a line
// written into it: each is held by /dev/null opened for reading, so that a
// write fails as on a closed stream (EBADF) and is reported.
static void HoldClosedStandardStreams() {
  for (int stream = 0; stream <= 2; stream++) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != stream) {
      dup2(held, stream);
      close(held);
    }
  }
}

int main(int argc, char** argv) {
  HoldClosedStandardStreams();
  // Before anything else, so that no moment of the run is without them.
  InstallSignalHandlers();
  PreviewOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) return Fail(error);
  if (options.help) {
    fputs(kUsageText, stdout);
    return 0;
  }
  if (options.version) {
    fputs("vortafen-preview " VORTAFEN_VERSION "\n", stdout);
    return 0;
  }

  Render render;
  int status = Run(options, &render);
  if (status != 0) Abandon(&render);
  Release(&render);
  if (status != 0 && render.madeOutFolder) rmdir("out");
  // A plug-in call that never returned still runs on its thread, inside the
  // library: exit() would run that library's destructors under it.
  if (PluginCallLeftRunning()) {
    fflush(stdout);
    fflush(stderr);
    _exit(status);
  }
  return status;
}
