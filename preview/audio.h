// Audio input: any file libsndfile reads (WAV, FLAC, OGG, ...), mixed down
// to mono floats in -1..1, all in memory.
#pragma once
#include <string>
#include <vector>

struct AudioClip {
  std::vector<float> mono;  // one sample per frame: the mean of the channels
  int sampleRate = 0;
};

// False, with a one-line reason, for a file that is missing, unreadable, not
// audio, or holds no samples at all.
bool LoadAudio(const std::string& path, AudioClip* clip, std::string* error);

// A 16-bit mono WAV of the clip, for ffmpeg to mux.
bool WriteWav(const std::string& path, const AudioClip& clip, std::string* error);
