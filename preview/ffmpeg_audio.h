// Decoding through FFmpeg's libraries, one packet at a time. The file is
// opened by us and handed to libavformat as a stream of bytes, so its name is
// never taken for a URL or a protocol ("http:x.wav" is a local file), and a
// container that names other files or addresses (playlists, references) is
// not allowed to open them. FFmpeg's log never reaches the terminal: failures
// come back as codes, the caller words them, and the first error logged may
// go into that line (TakeFfmpegComplaint).
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "preview/ffmpeg_log.h"  // TakeFfmpegComplaint

struct FfmpegAudio;

enum FfmpegOpenResult {
  kFfmpegOpened,
  kFfmpegNotAudio,  // not a format FFmpeg reads, or no audio stream it can decode
  kFfmpegFailed,    // the file cannot be read at all (*error says why)
};

struct FfmpegAudioInfo {
  int sampleRate = 0;
  int channels = 0;
  int64_t lengthHint = -1;  // samples per channel the container claims, or -1
};

FfmpegOpenResult OpenFfmpegAudio(const std::string& path, const volatile sig_atomic_t* cancel,
                                 FfmpegAudio** audio, FfmpegAudioInfo* info, std::string* error);

// The next decoded frame as interleaved floats in *samples (reused between
// calls): the number of frames, 0 at the end, -1 with a reason. Damaged
// packets are skipped as a player would; a damaged or cut-off tail ends the
// stream where the readable audio ends.
long ReadFfmpegAudio(FfmpegAudio* audio, std::vector<float>* samples, int* channels, std::string* error);

void CloseFfmpegAudio(FfmpegAudio* audio);
