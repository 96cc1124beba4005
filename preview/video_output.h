// Where the frames go: an MP4 or GIF made by the ffmpeg program from raw
// frames on its stdin (the MP4 with the audio muxed in), or a folder of PNG
// frames. Everything is written under a temporary name and renamed when
// complete, so a failed or interrupted render leaves no half-written output.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "preview/options.h"
#include "host/process.h"

struct VideoOutput {
  OutputKind kind = kOutputMp4;
  std::string path;       // the name the user asked for
  std::string tempPath;   // where it is written until it is complete
  int width = 0, height = 0, scale = 1;
  long written = 0;
  ChildProcess ffmpeg;
  std::vector<uint32_t> scaled;   // the enlarged image, for GIF and PNG frames
  std::vector<uint8_t> yuv;       // the enlarged image as YUV 4:2:0, for MP4
};

struct VideoSettings {
  OutputKind kind;
  std::string path;
  int scale, fps;              // the video is 320 * scale x 200 * scale
  std::string audioPath;  // muxed into an MP4; empty for none
  long frameCount;        // the video's length, which cuts the audio to match
};

// ffmpeg's command line for a video file written to `target`.
std::vector<std::string> FfmpegArguments(const VideoSettings& settings, const std::string& target);

// The name a file is written under until it is complete.
std::string TemporaryName(const std::string& path);

// Checks that the output can be written and opens it: makes the temporary
// file or folder and, for a video file, starts ffmpeg.
bool OpenVideoOutput(const VideoSettings& settings, VideoOutput* output, std::string* error);
// One frame: the plug-in's 320 x 200 image, enlarged here.
bool WriteVideoFrame(VideoOutput* output, const uint32_t* image, std::string* error);
// Completes the output and moves it to its name.
bool FinishVideoOutput(VideoOutput* output, std::string* error);
// Stops ffmpeg and removes whatever was written.
void AbandonVideoOutput(VideoOutput* output);
