// The MP4 through libavcodec and libavformat here, GIF through the ffmpeg
// program, libpng for a folder of frames; temporary names throughout.
#include "preview/video_output.h"

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "plugin/frame.h"
#include "preview/ffmpeg_log.h"
#include "preview/png.h"
#include "preview/temporary.h"

// The rates the AAC encoder takes.
static const int kAacRates[] = {7350, 8000, 11025, 12000, 16000, 22050, 24000,
                                32000, 44100, 48000, 64000, 88200, 96000};

int VideoSoundChannels(int channels) {
  if (channels == 1 || channels == 2 || channels == 6 || channels == 8) return channels;
  return channels > 8 ? 1 : 2;
}

// libswresample's own matrix for the standard layout of `channels` to
// stereo: the centre and the surrounds at -3 dB, the LFE left out, and no
// normalisation (as the ffmpeg program downmixes to floats), so a centre-only
// voice comes out 3 dB down in both sides, not 10.
static bool StereoDownmix(int channels, std::vector<double>* matrix) {
  AVChannelLayout in, out = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_default(&in, channels);
  matrix->assign(2 * static_cast<size_t>(channels), 0.0);
  const int code = swr_build_matrix2(&in, &out, M_SQRT1_2, M_SQRT1_2, 0.0, INT_MAX, 1.0, matrix->data(), channels,
                                     AV_MATRIX_ENCODING_NONE, nullptr);
  av_channel_layout_uninit(&in);
  return code >= 0;
}

int SoundRateFor(OutputKind kind, int sourceRate) {
  return kind == kOutputWebm ? kOpusRate : AacSampleRate(sourceRate);
}

int AacSampleRate(int sourceRate) {
  int best = kAacRates[0];
  for (int rate : kAacRates)
    if (std::abs(static_cast<long>(rate) - sourceRate) < std::abs(static_cast<long>(best) - sourceRate)) best = rate;
  return best;
}

// The frame's size: the layout's, or the scale's.
static void FrameSize(const VideoSettings& settings, int* width, int* height) {
  *width = settings.layout.width > 0 ? settings.layout.width : kImageWidth * settings.scale;
  *height = settings.layout.width > 0 ? settings.layout.height : kImageHeight * settings.scale;
}

std::vector<std::string> GifFfmpegArguments(const VideoSettings& settings, const std::string& target) {
  int width = 0, height = 0;
  FrameSize(settings, &width, &height);
  // A GIF's delays count in hundredths of a second, and readers show a delay
  // of one hundredth or none as a tenth: above 50 fps some frames would get
  // one hundredth and the GIF would play slowly (2 s became 20 s at 100 fps).
  // So frames are dropped, evenly, to 50 a second: every GIF lasts as long as
  // its sound. (Up to 50 fps ffmpeg's own rounding of the delays keeps the
  // length: 2 and 3 hundredths in turn at 40 fps.)
  std::string filters = "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse";
  if (settings.fps > kMostGifFps) filters = "fps=" + std::to_string(kMostGifFps) + "," + filters;
  // The frames come as the plug-in's 0x00RRGGBB words, little-endian: B, G, R, 0.
  return {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y",
          "-f", "rawvideo", "-pixel_format", "bgr0",
          "-video_size", std::to_string(width) + "x" + std::to_string(height),
          "-framerate", std::to_string(settings.fps), "-i", "pipe:0",
          "-vf", filters,
          "-loop", "0", "-f", "gif", "file:" + target};
}

static std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsFrameFileName(const char* name) {
  size_t length = strlen(name);
  if (length < 15 || strncmp(name, "frame-", 6) != 0 || strcmp(name + length - 4, ".png") != 0) return false;
  const size_t digits = length - 10;
  for (size_t i = 6; i < 6 + digits; i++)
    if (name[i] < '0' || name[i] > '9') return false;
  return digits == 5 || name[6] != '0';
}

// The entries of a folder, and whether every one is a frame file of ours.
static bool ListFrameFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool onlyFrames = true;
  while (struct dirent* entry = readdir(dir)) {
    if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
    names->push_back(entry->d_name);
    onlyFrames = onlyFrames && IsFrameFileName(entry->d_name);
  }
  closedir(dir);
  return onlyFrames;
}

// Removes a folder that holds nothing but our frame files; false (and no
// file touched) if it holds anything else.
static bool RemoveFrameFolder(const std::string& folder) {
  std::vector<std::string> names;
  if (!ListFrameFolder(folder, &names)) return false;
  for (const std::string& name : names) unlink((folder + "/" + name).c_str());
  return rmdir(folder.c_str()) == 0;
}

static std::string FrameFileName(const std::string& folder, long index) {
  char name[40];
  snprintf(name, sizeof name, "/frame-%05ld.png", index);
  return folder + name;
}

// Whether the user's path may become a folder of frames: absent, or a real
// folder (not a link to one) holding only our frames.
static bool CheckFrameFolder(const std::string& path, std::string* error) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) return true;
  if (S_ISLNK(info.st_mode)) {
    *error = path + ": is a symbolic link; name the frames folder itself";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *error = path + ": exists and is not a folder";
    return false;
  }
  std::vector<std::string> names;
  if (!ListFrameFolder(path, &names)) {
    *error = path + ": holds files other than frames; choose a new or empty folder";
    return false;
  }
  return true;
}

static bool OpenFrameFolder(VideoOutput* output, std::string* error) {
  if (!CheckFrameFolder(output->path, error)) return false;
  std::string reason;
  if (!CreateTemporaryFolder(output->path, &output->tempPath, &reason)) {
    *error = "cannot write " + output->path + ": " + reason;
    return false;
  }
  return true;
}

// ffmpeg's own last line, with the temporary name put back to the user's.
static std::string FfmpegSaid(const VideoOutput* output) {
  std::string said = ChildMessage(&output->ffmpeg);
  for (const std::string& temp : {"file:" + output->tempPath, output->tempPath}) {
    size_t at;
    while (!temp.empty() && (at = said.find(temp)) != std::string::npos) said.replace(at, temp.size(), output->path);
  }
  return said;
}

static std::string FfmpegFailure(VideoOutput* output) {
  StopProcess(&output->ffmpeg, 2000);
  std::string said = FfmpegSaid(output);
  std::string text = "ffmpeg failed making " + output->path;
  if (output->ffmpeg.exitStatus > 0) text += " (exit status " + std::to_string(output->ffmpeg.exitStatus) + ")";
  return said.empty() ? text : text + ": " + said;
}

// Made here, before any rendering, so that an unwritable place or an
// encoder that will not open is reported before the first frame.
static bool OpenMp4(const VideoSettings& settings, VideoOutput* output, std::string* error) {
  const int rate = SoundRateFor(settings.kind, settings.soundRate);
  if (output->soundChannels > 0 && rate != settings.soundRate &&
      !OpenResampler(output->soundChannels, settings.soundRate, rate, &output->soundResampler)) {
    *error = "cannot resample the sound from " + std::to_string(settings.soundRate) + " Hz for " + output->path;
    return false;
  }
  std::string reason;
  int fd = -1;
  if (!CreateTemporaryFile(output->target, &output->tempPath, &reason, &fd)) {
    *error = "cannot write " + output->path + ": " + reason;
    return false;
  }
  if (output->keepMode) fchmod(fd, output->keepMode);
  Mp4Settings mp4;
  mp4.name = output->path;
  mp4.width = output->width;
  mp4.height = output->height;
  mp4.fps = settings.fps;
  mp4.webm = settings.kind == kOutputWebm;
  mp4.soundRate = output->soundChannels > 0 ? rate : 0;
  mp4.soundChannels = output->soundChannels;
  mp4.preset = settings.preset;
  mp4.crf = settings.crf;
  mp4.soundBitRate = settings.soundBitRate;
  if (!OpenMp4Encoder(fd, mp4, &output->mp4, error)) {
    unlink(output->tempPath.c_str());
    output->tempPath.clear();
    return false;
  }
  output->soundOpen = output->soundChannels > 0;
  return true;
}

static bool OpenGif(const VideoSettings& settings, VideoOutput* output, std::string* error) {
  if (!ProgramInPath("ffmpeg")) {
    *error = "ffmpeg is not installed; it makes the .gif files "
             "(install the ffmpeg package: sudo apt install ffmpeg)";
    return false;
  }
  std::string reason;
  if (!CreateTemporaryFile(output->target, &output->tempPath, &reason)) {
    *error = "cannot write " + output->path + ": " + reason;
    return false;
  }
  if (output->keepMode) chmod(output->tempPath.c_str(), output->keepMode);
  SpawnOptions options;
  options.pipeStdin = true;
  if (!SpawnProcess(GifFfmpegArguments(settings, output->tempPath), options, &output->ffmpeg, error)) {
    unlink(output->tempPath.c_str());
    output->tempPath.clear();
    return false;
  }
  return true;
}

static bool OpenVideoFile(const VideoSettings& settings, VideoOutput* output, std::string* error) {
  struct stat info;
  if (stat(output->path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    *error = output->path + ": is a folder";
    return false;
  }
  return EncodedHere(settings.kind) ? OpenMp4(settings, output, error) : OpenGif(settings, output, error);
}

bool OpenVideoOutput(const VideoSettings& settings, const volatile sig_atomic_t* cancel,
                     VideoOutput* output, std::string* error) {
  *output = VideoOutput();
  // libswscale and the encoders log too; nothing of it reaches the terminal.
  QuietFfmpegLog();
  output->cancel = cancel;
  output->kind = settings.kind;
  FrameSize(settings, &output->width, &output->height);
  const FrameLayout layout = settings.layout.width > 0
                                 ? settings.layout
                                 : PlanFrameLayout(output->width, output->height, kFitContain, kFilterNearest);
  output->composed = !settings.picture.empty() || settings.opacity != 1.0;
  bool opened = true;
  if (output->composed) {
    opened = OpenFrameComposer(layout, settings.picture, settings.opacity, &output->composer) &&
             (!EncodedHere(settings.kind) ||
              OpenFrameYuv420Converter(output->width, output->height, true, &output->converter));
  } else {
    const FramePixels pixels = EncodedHere(settings.kind) ? kPixelsI420 : kPixelsBgrx;
    opened = OpenEffectFrames(layout, pixels, &output->effect);
    if (!EncodedHere(settings.kind) && !IsTheImageItself(layout, pixels))
      output->drawn.resize(static_cast<size_t>(output->width) * output->height);
  }
  if (!opened) {
    *error = "cannot enlarge the frames for " + settings.path + ": out of memory";
    return false;
  }
  if (settings.kind == kOutputFrames) {
    output->path = output->target = WithoutTrailingSlashes(settings.path);
    return OpenFrameFolder(output, error);
  }
  output->path = settings.path;
  output->target = settings.target.empty() ? settings.path : settings.target;
  output->keepMode = settings.keepMode;
  output->soundChannels =
      EncodedHere(settings.kind) && settings.soundRate > 0 ? VideoSoundChannels(settings.soundChannels) : 0;
  if (output->soundChannels == 2 && settings.soundChannels > 2 && !StereoDownmix(settings.soundChannels, &output->downmix)) {
    *error = "cannot mix the sound's " + std::to_string(settings.soundChannels) + " channels to stereo";
    return false;
  }
  return OpenVideoFile(settings, output, error);
}

// Hands ffmpeg a GIF's frame on its stdin, waiting as long as it takes it,
// or until the cancel flag is set.
static bool Pump(VideoOutput* output, const uint8_t* data, size_t size, std::string* error) {
  while (size > 0) {
    if (output->cancel && *output->cancel) {
      *error = "interrupted";
      return false;
    }
    struct pollfd watch = {output->ffmpeg.toChild, POLLOUT, 0};
    if (poll(&watch, 1, 50) < 0 && errno != EINTR) {
      *error = FfmpegFailure(output);
      return false;
    }
    if (!watch.revents) continue;
    ssize_t written = write(output->ffmpeg.toChild, data, size);
    if (written < 0 && errno != EAGAIN && errno != EINTR) {
      *error = FfmpegFailure(output);
      return false;
    }
    if (written > 0) {
      data += written;
      size -= static_cast<size_t>(written);
    }
  }
  return true;
}

bool WriteVideoFrame(VideoOutput* output, const uint32_t* image, std::string* error) {
  if (output->composed) ComposeFrame(&output->composer, image);
  if (EncodedHere(output->kind)) {
    // Drawn or converted straight into the encoder's own picture.
    FramePlanes planes;
    if (!Mp4FramePlanes(output->mp4, planes.data, planes.stride, error)) return false;
    if (output->composed) {
      const uint8_t* composed[3];
      for (int p = 0; p < 3; p++) composed[p] = ComposedPlane(output->composer, p);
      const int strides[3] = {output->composer.stride, output->composer.stride, output->composer.stride};
      ConvertPlanesToYuv420(&output->converter, composed, strides, planes.data, planes.stride);
    } else {
      DrawEffectFrame(&output->effect, image, planes);
    }
    if (!EncodeMp4Frame(output->mp4, error)) return false;
    output->written++;
    return true;
  }
  const uint32_t* frame = output->composed ? ComposedWords(&output->composer) : image;
  if (!output->composed && !output->drawn.empty()) {
    FramePlanes rows;
    rows.data[0] = reinterpret_cast<uint8_t*>(output->drawn.data());
    rows.stride[0] = 4 * output->width;
    DrawEffectFrame(&output->effect, image, rows);
    frame = output->drawn.data();
  }
  if (output->kind == kOutputFrames) {
    std::string reason;
    if (!WritePng(FrameFileName(output->tempPath, output->written), frame, output->width, output->height,
                  &reason)) {
      *error = "cannot write the frames to " + output->path + ": " + reason;
      return false;
    }
  } else if (!Pump(output, reinterpret_cast<const uint8_t*>(frame),
                   sizeof(uint32_t) * static_cast<size_t>(output->width) * output->height, error)) {
    return false;
  }
  output->written++;
  return true;
}

// What every encoder takes: NaN is silence, anything louder than full scale
// is full scale.
static float Held(double sample) {
  if (std::isnan(sample)) return 0.0f;
  if (sample > 1.0) return 1.0f;
  if (sample < -1.0) return -1.0f;
  return static_cast<float>(sample);
}

bool WriteVideoSound(VideoOutput* output, const float* samples, long frames, int channels,
                     std::string* error) {
  if (!output->soundOpen || frames <= 0) return true;
  const int out = output->soundChannels;
  output->soundSamples.resize(static_cast<size_t>(frames) * out);
  float* converted = output->soundSamples.data();
  const bool downmix = out == 2 && channels > 2 && output->downmix.size() == 2 * static_cast<size_t>(channels);
  for (long frame = 0; frame < frames; frame++) {
    const float* in = samples + frame * channels;
    if (out == channels) {
      for (int c = 0; c < out; c++) converted[frame * out + c] = Held(in[c]);
      continue;
    }
    if (downmix) {
      for (int side = 0; side < 2; side++) {
        double sum = 0;
        // NaN is silence here too, before it can spoil the sum.
        for (int c = 0; c < channels; c++)
          if (!std::isnan(in[c])) sum += output->downmix[static_cast<size_t>(side) * channels + c] * in[c];
        converted[2 * frame + side] = Held(sum);
      }
      continue;
    }
    double sum = 0;
    for (int c = 0; c < channels; c++) sum += in[c];
    const float mixed = Held(static_cast<float>(sum / channels));
    for (int c = 0; c < out; c++) converted[frame * out + c] = mixed;
  }
  if (!output->soundResampler.context) return EncodeMp4Sound(output->mp4, converted, frames, error);
  output->resampled.clear();
  long got = Resample(&output->soundResampler, converted, frames, &output->resampled);
  if (got < 0) {
    *error = "cannot resample the sound for " + output->path;
    return false;
  }
  return EncodeMp4Sound(output->mp4, output->resampled.data(), got, error);
}

bool EndVideoSound(VideoOutput* output, std::string* error) {
  if (!output->soundOpen) return true;
  output->soundOpen = false;
  if (output->soundResampler.context) {
    output->resampled.clear();
    long got = FlushResampler(&output->soundResampler, &output->resampled);
    CloseResampler(&output->soundResampler);
    if (!EncodeMp4Sound(output->mp4, output->resampled.data(), got, error)) return false;
  }
  return EndMp4Sound(output->mp4, error);
}

bool CompleteVideoOutput(VideoOutput* output, std::string* error) {
  CloseYuv420Converter(&output->converter);
  CloseEffectFrames(&output->effect);
  CloseFrameComposer(&output->composer);
  if (output->kind == kOutputFrames) return true;
  if (output->cancel && *output->cancel) {
    *error = "interrupted";
    return false;
  }
  if (EncodedHere(output->kind)) {
    if (!EndVideoSound(output, error) || !FinishMp4(output->mp4, error)) return false;
    CloseMp4Encoder(output->mp4);
    output->mp4 = nullptr;
    return true;
  }
  // The end of the frames lets ffmpeg write the file.
  close(output->ffmpeg.toChild);
  output->ffmpeg.toChild = -1;
  WaitResult waited = WaitProcess(&output->ffmpeg, -1, output->cancel);
  if (waited == kWaitCancelled) {
    *error = "interrupted";
    return false;
  }
  // ffmpeg runs at -loglevel error, and exits 0 after some errors (a full
  // disk while it writes the trailer): any line it writes is a failure.
  if (output->ffmpeg.exitStatus != 0 || !ChildMessage(&output->ffmpeg).empty()) {
    *error = FfmpegFailure(output);
    return false;
  }
  return true;
}

bool CommitVideoOutput(VideoOutput* output, std::string* error) {
  if (output->kind == kOutputFrames) {
    struct stat info;
    // Looked at again: the folder may have changed during the render.
    if (lstat(output->path.c_str(), &info) == 0 &&
        (!CheckFrameFolder(output->path, error) || !RemoveFrameFolder(output->path))) {
      if (error->empty()) *error = "cannot replace " + output->path + ": " + strerror(errno);
      return false;
    }
  }
  if (rename(output->tempPath.c_str(), output->target.c_str()) != 0) {
    *error = "cannot move the finished output to " + output->path + ": " + strerror(errno);
    return false;
  }
  output->tempPath.clear();
  return true;
}

void AbandonVideoOutput(VideoOutput* output) {
  CloseResampler(&output->soundResampler);
  CloseYuv420Converter(&output->converter);
  CloseEffectFrames(&output->effect);
  CloseFrameComposer(&output->composer);
  CloseMp4Encoder(output->mp4);
  output->mp4 = nullptr;
  if (output->ffmpeg.pid >= 0 && !output->ffmpeg.exited) StopProcess(&output->ffmpeg, 0);
  ReleaseProcess(&output->ffmpeg);
  if (!output->tempPath.empty()) {
    if (output->kind == kOutputFrames) {
      // Only our frames are in it; a listing that fails leaves it as it is.
      std::vector<std::string> names;
      ListFrameFolder(output->tempPath, &names);
      for (const std::string& name : names) unlink((output->tempPath + "/" + name).c_str());
      rmdir(output->tempPath.c_str());
    } else {
      unlink(output->tempPath.c_str());
    }
  }
  output->tempPath.clear();
}
