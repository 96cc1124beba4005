// Where the frames go: an MP4 encoded and muxed in this process
// (preview/mp4_encoder.h, the sound as the preview decoded it), a GIF made by
// the ffmpeg program from raw frames on its stdin, or a folder of PNG frames.
// Everything is written under a temporary name beside the output and moved to
// its name only when the whole render has succeeded, so a failed or
// interrupted render leaves nothing.
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/effect_frames.h"
#include "host/process.h"
#include "preview/composition.h"
#include "preview/mp4_encoder.h"
#include "preview/options.h"
#include "preview/resampler.h"

struct VideoSettings {
  OutputKind kind = kOutputMp4;
  std::string path;            // the name the user asked for
  std::string target;          // a file: where it is written (a link's target); empty: path
  mode_t keepMode = 0;         // a file: the permissions of the file it replaces; 0: a new file's
  int scale = 2, fps = 25;     // without a layout, the video is 320 * scale x 200 * scale
  FrameLayout layout;          // the frame and the effect in it; width 0: from the scale
  std::vector<uint32_t> picture;  // the background at the frame's size, or empty
  double opacity = 1.0;
  int soundRate = 0;           // MP4: the sound's sample rate, 0 for none
  int soundChannels = 0;       // MP4: the source's channels (the MP4's are VideoSoundChannels')
  std::string preset = "ultrafast";  // MP4: x264's
  int crf = 23;
  int soundBitRate = 192000;
};

struct VideoOutput {
  OutputKind kind = kOutputMp4;
  std::string path;       // the name the user asked for
  std::string target;     // where it goes in the end (path, or a link's target)
  mode_t keepMode = 0;
  std::string tempPath;   // where it is written until it is complete
  int width = 0, height = 0;
  int soundChannels = 0;  // the MP4's
  std::vector<double> downmix;  // 2 x the source's channels, when the MP4 takes a stereo downmix
  long written = 0;
  Mp4Encoder* mp4 = nullptr;          // MP4: the encoders and the muxer
  bool soundOpen = false;             // MP4: sound is still taken
  ChildProcess ffmpeg;                // GIF: the ffmpeg program
  std::vector<float> soundSamples;    // one piece, converted
  // From a rate the AAC encoder does not take to the nearest one it does,
  // before the encoder: ffmpeg's own resampling made no sound at all of a
  // few hertz.
  Resampler soundResampler;
  std::vector<float> resampled;
  // With nothing behind the effect, its frames are drawn as the element
  // draws them (host/effect_frames.h): into the encoder's picture, or into
  // `drawn` for GIF and PNG frames (not at 320 x 200: the image itself).
  EffectFrames effect;
  std::vector<uint32_t> drawn;
  // Over a picture, or weakened by an opacity, the frame is composed first
  // (the MP4 then converts it at its size).
  bool composed = false;
  FrameComposer composer;
  Yuv420Converter converter;          // MP4, composed: the frame into the encoder's picture
  const volatile sig_atomic_t* cancel = nullptr;
};

// The MP4's channels for a source of `channels`: the source's own layout
// where AAC takes it (mono, stereo, 5.1, 7.1, in their standard orders),
// else a stereo downmix (3, 4, 5 and 7 channels, taken in FFmpeg's standard
// layout for their count); beyond 8 channels no layout names the speakers,
// so no standard downmix exists, and the sound is their mean in mono.
int VideoSoundChannels(int channels);

// The AAC sample rate the sound is encoded at: the source's own when AAC
// takes it, else the nearest rate it takes (the preview resamples before
// the encoder sees the sound).
int AacSampleRate(int sourceRate);

// Opus's one rate, the WebM's whatever the source's: the preview resamples
// every other before the encoder.
enum { kOpusRate = 48000 };

// The sound's rate in an output of `kind` (MP4 or WebM) for a source's.
int SoundRateFor(OutputKind kind, int sourceRate);

// The most frames a second a GIF shows at their own pace (delays of two
// hundredths of a second); above it, frames are dropped to it.
enum { kMostGifFps = 50 };

// ffmpeg's command line for a GIF written to `target`. The frames come on its
// stdin; its output is opened through the "file:" protocol, so no name is
// taken for an address.
std::vector<std::string> GifFfmpegArguments(const VideoSettings& settings, const std::string& target);

// Whether a name in a frames folder is one this tool writes:
// "frame-NNNNN.png" with five digits, or more without a leading zero.
bool IsFrameFileName(const char* name);

// Checks that the output can be written and opens it: makes the temporary
// file or folder and, for an MP4, sets up the encoders and writes the file's
// header; for a GIF, starts ffmpeg. Every later wait gives up when *cancel is
// set.
bool OpenVideoOutput(const VideoSettings& settings, const volatile sig_atomic_t* cancel,
                     VideoOutput* output, std::string* error);
// One frame: the plug-in's 320 x 200 image, enlarged here.
bool WriteVideoFrame(VideoOutput* output, const uint32_t* image, std::string* error);
// Sound for the MP4, `frames` x `channels` interleaved: mixed to the output's
// channels, NaN as silence, clipped to full scale. Ignored for other kinds.
bool WriteVideoSound(VideoOutput* output, const float* samples, long frames, int channels,
                     std::string* error);
// No more sound: the resampler's and the encoder's tails go into the file.
bool EndVideoSound(VideoOutput* output, std::string* error);
// Completes the output under its temporary name: the MP4's index written and
// the file closed, or ffmpeg finished.
bool CompleteVideoOutput(VideoOutput* output, std::string* error);
// Moves the completed output to its name, replacing a folder of earlier frames.
bool CommitVideoOutput(VideoOutput* output, std::string* error);
// Stops the encoders or ffmpeg and removes whatever was written.
void AbandonVideoOutput(VideoOutput* output);
