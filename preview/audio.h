// Audio in, as a stream of pieces decoded when they are needed, so that
// memory does not grow with the track: FFmpeg's libraries for everything they
// read (WAV, FLAC, OGG, MP3, M4A/AAC, Opus, the sound of a video file),
// libsndfile for the rest of what it reads (HTK, MAT, SD2, XI, ...), or a
// clip held in memory (the built-in soundtrack).
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>
#include <vector>

#include "preview/ffmpeg_audio.h"

typedef struct sf_private_tag SNDFILE;

// Audio held whole: the built-in soundtrack, and the tests' files.
struct AudioClip {
  std::vector<float> mono;  // one sample per frame: the mean of the channels
  int sampleRate = 0;
};

struct AudioStream {
  int sampleRate = 0;
  int channels = 0;           // as the file states them; a piece may differ
  int64_t lengthHint = -1;    // samples per channel the file claims, or -1; not to be trusted
  FfmpegAudio* ffmpeg = nullptr;
  SNDFILE* sndfile = nullptr;
  const AudioClip* clip = nullptr;
  size_t clipNext = 0;
  std::string name;           // the user's path, for messages
  std::vector<float> piece;   // interleaved samples of the latest piece
  long pending = 0;           // frames of a piece read ahead by the opening, not yet handed out
  int pendingChannels = 0;
};

// Opens a file and decodes up to its first samples, so that a file holding
// none is refused here. False, with a one-line reason naming `path`, for a
// file that is missing, unreadable, not audio, or holds no samples at all.
// The path is only ever opened as a local file. `cancel` (may be null) cuts
// a long probe short.
bool OpenAudio(const std::string& path, const volatile sig_atomic_t* cancel, AudioStream* stream,
               std::string* error);

// A stream over a clip held in memory; the clip must outlive it.
void OpenClip(const AudioClip& clip, AudioStream* stream);

// The next piece: *samples holds frames x *channels interleaved floats, valid
// until the next call. Returns the number of frames, 0 at the end of the
// stream, -1 with a reason on a read error.
long ReadAudio(AudioStream* stream, const float** samples, int* channels, std::string* error);

void CloseAudio(AudioStream* stream);

// The mono mix every host analyses (host/mixdown.h): the mean of each frame's
// channels, a sample that is not finite counting as silence.
void MixToMono(const float* samples, long frames, int channels, float* mono);

// A 16-bit mono WAV of the clip.
bool WriteWav(const std::string& path, const AudioClip& clip, std::string* error);
