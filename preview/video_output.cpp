// ffmpeg for MP4 and GIF, libpng for a folder of frames; temporary names
// throughout.
#include "preview/video_output.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "plugin/frame.h"
#include "preview/picture.h"
#include "preview/png.h"

std::vector<std::string> FfmpegArguments(const VideoSettings& settings, const std::string& target) {
  const int width = kImageWidth * settings.scale, height = kImageHeight * settings.scale;
  std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
      // MP4 frames come as YUV 4:2:0 (see ScaleToYuv420); GIF frames as the
      // plug-in's 0x00RRGGBB words, little-endian: B, G, R, 0.
      "-f", "rawvideo", "-pixel_format", settings.kind == kOutputMp4 ? "yuv420p" : "bgr0",
      "-video_size", std::to_string(width) + "x" + std::to_string(height),
      "-framerate", std::to_string(settings.fps), "-i", "pipe:0"};
  bool withAudio = settings.kind == kOutputMp4 && !settings.audioPath.empty();
  if (withAudio) args.insert(args.end(), {"-i", settings.audioPath, "-map", "0:v", "-map", "1:a"});
  char duration[32];
  snprintf(duration, sizeof duration, "%.6f", static_cast<double>(settings.frameCount) / settings.fps);
  if (settings.kind == kOutputMp4) {
    // The encoder, not the plug-in, sets the pace of a render: ultrafast takes
    // a third of veryfast's time for a file about half again as large.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "23",
                             "-pix_fmt", "yuv420p"});
    // The fast coder: the default one would take as long as the video.
    if (withAudio) args.insert(args.end(), {"-c:a", "aac", "-aac_coder", "fast", "-b:a", "192k"});
    args.insert(args.end(), {"-t", duration, "-movflags", "+faststart", "-f", "mp4", target});
  } else {
    args.insert(args.end(), {"-vf", "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse",
                             "-loop", "0", "-t", duration, "-f", "gif", target});
  }
  return args;
}

std::string TemporaryName(const std::string& path) { return path + ".part"; }

static std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

static bool IsFrameFileName(const char* name) {
  size_t length = strlen(name);
  return strncmp(name, "frame-", 6) == 0 && length > 10 && strcmp(name + length - 4, ".png") == 0;
}

// Removes the frame files of a folder and the folder; false if it holds
// anything else.
static bool RemoveFrameFolder(const std::string& folder, bool onlyCheck) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool onlyFrames = true;
  std::vector<std::string> frames;
  while (struct dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    if (IsFrameFileName(entry->d_name)) frames.push_back(folder + "/" + entry->d_name);
    else onlyFrames = false;
  }
  closedir(dir);
  if (!onlyFrames || onlyCheck) return onlyFrames;
  for (const std::string& frame : frames) unlink(frame.c_str());
  return rmdir(folder.c_str()) == 0;
}

static std::string FrameFileName(const std::string& folder, long index) {
  char name[32];
  snprintf(name, sizeof name, "/frame-%05ld.png", index);
  return folder + name;
}

static bool OpenFrameFolder(const VideoSettings& settings, VideoOutput* output, std::string* error) {
  output->path = WithoutTrailingSlashes(settings.path);
  struct stat info;
  if (stat(output->path.c_str(), &info) == 0) {
    // A folder of our own earlier frames is replaced; anything else is the user's.
    if (!S_ISDIR(info.st_mode)) {
      *error = output->path + ": exists and is not a folder";
      return false;
    }
    if (!RemoveFrameFolder(output->path, true)) {
      *error = output->path + ": holds files other than frames; choose a new or empty folder";
      return false;
    }
  }
  output->tempPath = output->path + ".part-" + std::to_string(getpid());
  if (mkdir(output->tempPath.c_str(), 0777) != 0) {
    *error = "cannot write " + output->path + ": " + strerror(errno);
    return false;
  }
  return true;
}

static bool OpenVideoFile(const VideoSettings& settings, VideoOutput* output, std::string* error) {
  output->path = settings.path;
  struct stat info;
  if (stat(output->path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = output->path + ": is a folder";
    return false;
  }
  if (!ProgramInPath("ffmpeg")) {
    *error = "ffmpeg is not installed; it makes the .mp4 and .gif files "
             "(Debian/Ubuntu: sudo apt-get install ffmpeg, or run `make deps`)";
    return false;
  }
  output->tempPath = TemporaryName(output->path);
  // Made here so that an unwritable place is reported before any rendering.
  int fd = open(output->tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = "cannot write " + output->path + ": " + strerror(errno);
    output->tempPath.clear();
    return false;
  }
  close(fd);
  if (!SpawnProcess(FfmpegArguments(settings, output->tempPath), true, false, &output->ffmpeg, error)) {
    unlink(output->tempPath.c_str());
    output->tempPath.clear();
    return false;
  }
  return true;
}

bool OpenVideoOutput(const VideoSettings& settings, VideoOutput* output, std::string* error) {
  *output = VideoOutput();
  output->kind = settings.kind;
  output->scale = settings.scale;
  output->width = kImageWidth * settings.scale;
  output->height = kImageHeight * settings.scale;
  const size_t pixels = static_cast<size_t>(output->width) * output->height;
  if (settings.kind == kOutputMp4) output->yuv.resize(pixels * 3 / 2);
  else if (settings.scale != 1) output->scaled.resize(pixels);
  if (settings.kind == kOutputFrames) return OpenFrameFolder(settings, output, error);
  return OpenVideoFile(settings, output, error);
}

bool WriteVideoFrame(VideoOutput* output, const uint32_t* image, std::string* error) {
  const void* frame = image;
  size_t frameBytes = sizeof(uint32_t) * static_cast<size_t>(output->width) * output->height;
  if (output->kind == kOutputMp4) {
    ScaleToYuv420(image, output->scale, output->yuv.data());
    frame = output->yuv.data();
    frameBytes = output->yuv.size();
  } else if (output->scale != 1) {
    ScaleNearest(image, output->scale, output->scaled.data());
    frame = output->scaled.data();
  }
  if (output->kind == kOutputFrames) {
    if (!WritePng(FrameFileName(output->tempPath, output->written), static_cast<const uint32_t*>(frame),
                  output->width, output->height, error))
      return false;
  } else if (!WriteAll(output->ffmpeg.toChild, frame, frameBytes)) {
    *error = "ffmpeg stopped taking frames (see its message above)";
    return false;
  }
  output->written++;
  return true;
}

bool FinishVideoOutput(VideoOutput* output, std::string* error) {
  if (output->kind == kOutputFrames) {
    struct stat info;
    if (stat(output->path.c_str(), &info) == 0 && !RemoveFrameFolder(output->path, false)) {
      *error = "cannot replace " + output->path;
      return false;
    }
  } else {
    int status = FinishProcess(&output->ffmpeg);
    if (status != 0) {
      *error = "ffmpeg failed with exit status " + std::to_string(status) + " (see its message above)";
      return false;
    }
  }
  if (rename(output->tempPath.c_str(), output->path.c_str()) != 0) {
    *error = "cannot move the finished output to " + output->path + ": " + strerror(errno);
    return false;
  }
  output->tempPath.clear();
  return true;
}

void AbandonVideoOutput(VideoOutput* output) {
  if (output->ffmpeg.pid >= 0 && !output->ffmpeg.exited) {
    kill(output->ffmpeg.pid, SIGTERM);
    FinishProcess(&output->ffmpeg);
  }
  if (output->tempPath.empty()) return;
  if (output->kind == kOutputFrames) RemoveFrameFolder(output->tempPath, false);
  else unlink(output->tempPath.c_str());
  output->tempPath.clear();
}
