// Where the frames go: an MP4 or GIF made by the ffmpeg program from raw
// frames on its stdin (the MP4's sound, as the preview decoded it, on a
// second pipe), or a folder of PNG frames. Everything is written under a
// temporary name beside the output and moved to its name only when the whole
// render has succeeded, so a failed or interrupted render leaves nothing.
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/process.h"
#include "preview/picture.h"
#include "preview/options.h"
#include "preview/resampler.h"

struct VideoSettings {
  OutputKind kind = kOutputMp4;
  std::string path;            // the name the user asked for
  int scale = 2, fps = 25;     // the video is 320 * scale x 200 * scale
  int soundRate = 0;           // MP4: the sound's sample rate, 0 for none
  int soundChannels = 0;       // MP4: 1 or 2
};

struct VideoOutput {
  OutputKind kind = kOutputMp4;
  std::string path;       // the name the user asked for
  std::string tempPath;   // where it is written until it is complete
  int width = 0, height = 0, scale = 1;
  int soundChannels = 0;
  long written = 0;
  ChildProcess ffmpeg;
  bool soundOpen = false;             // ffmpeg still expects sound
  bool soundEnding = false;           // no more sound comes; close its pipe once the queue is out
  std::vector<uint8_t> pendingSound;  // float samples ffmpeg has not taken yet
  size_t pendingStart = 0;
  std::vector<uint8_t> soundBytes;    // one piece, converted
  // From a rate the AAC encoder does not take to the nearest one it does,
  // here rather than in ffmpeg: ffmpeg makes no sound at all of a few hertz.
  Resampler soundResampler;
  std::vector<float> resampled;
  std::vector<uint32_t> scaled;       // the enlarged image, for GIF and PNG frames
  std::vector<uint8_t> yuv;           // the enlarged image as YUV 4:2:0, for MP4
  Yuv420Converter converter;          // MP4: makes yuv
  const volatile sig_atomic_t* cancel = nullptr;
};

// The AAC sample rate the sound is encoded at: the source's own when AAC
// takes it, else the nearest rate it takes (the preview resamples before
// ffmpeg sees the sound).
int AacSampleRate(int sourceRate);

// ffmpeg's command line for a video file written to `target`. The frames come
// on its stdin, the sound (32-bit floats) on its fd 3; its output is opened
// through the "file:" protocol, so no name is taken for an address.
std::vector<std::string> FfmpegArguments(const VideoSettings& settings, const std::string& target);

// Whether a name in a frames folder is one this tool writes:
// "frame-NNNNN.png" with five digits, or more without a leading zero.
bool IsFrameFileName(const char* name);

// Checks that the output can be written and opens it: makes the temporary
// file or folder and, for a video file, starts ffmpeg. Every later wait gives
// up when *cancel is set.
bool OpenVideoOutput(const VideoSettings& settings, const volatile sig_atomic_t* cancel,
                     VideoOutput* output, std::string* error);
// One frame: the plug-in's 320 x 200 image, enlarged here.
bool WriteVideoFrame(VideoOutput* output, const uint32_t* image, std::string* error);
// Sound for the MP4, `frames` x `channels` interleaved: mixed to the output's
// channels, NaN as silence, clipped to full scale. Ignored for other kinds.
bool WriteVideoSound(VideoOutput* output, const float* samples, long frames, int channels,
                     std::string* error);
// No more sound: ffmpeg sees the end of its sound input once it has taken
// what is queued.
bool EndVideoSound(VideoOutput* output, std::string* error);
// Completes the output under its temporary name (ffmpeg has finished).
bool CompleteVideoOutput(VideoOutput* output, std::string* error);
// Moves the completed output to its name, replacing a folder of earlier frames.
bool CommitVideoOutput(VideoOutput* output, std::string* error);
// Stops ffmpeg and removes whatever was written.
void AbandonVideoOutput(VideoOutput* output);
