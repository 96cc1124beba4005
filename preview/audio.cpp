// libsndfile in, mono floats out.
#include "preview/audio.h"

#include <errno.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

bool LoadAudio(const std::string& path, AudioClip* clip, std::string* error) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *error = path + ": no such file";
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = path + ": not a regular file";
    return false;
  }
  FILE* readable = fopen(path.c_str(), "rb");
  if (!readable) {
    *error = path + ": cannot read (" + strerror(errno) + ")";
    return false;
  }
  fclose(readable);
  SF_INFO format = {};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
  if (!file) {
    *error = path + ": not an audio file that libsndfile reads (" + sf_strerror(nullptr) + ")";
    return false;
  }
  if (format.frames <= 0 || format.channels <= 0 || format.samplerate <= 0) {
    sf_close(file);
    *error = path + ": holds no audio";
    return false;
  }
  clip->sampleRate = format.samplerate;
  clip->mono.clear();
  clip->mono.reserve(static_cast<size_t>(format.frames));
  const int channels = format.channels;
  std::vector<float> block(static_cast<size_t>(4096) * channels);
  sf_count_t got;
  while ((got = sf_readf_float(file, block.data(), 4096)) > 0) {
    for (sf_count_t frame = 0; frame < got; frame++) {
      double sum = 0;
      for (int c = 0; c < channels; c++) sum += block[static_cast<size_t>(frame * channels + c)];
      clip->mono.push_back(static_cast<float>(sum / channels));
    }
  }
  int failure = sf_error(file);
  sf_close(file);
  if (failure != SF_ERR_NO_ERROR) {
    *error = path + ": read error (" + sf_error_number(failure) + ")";
    return false;
  }
  if (clip->mono.empty()) {
    *error = path + ": holds no audio";
    return false;
  }
  return true;
}

bool WriteWav(const std::string& path, const AudioClip& clip, std::string* error) {
  SF_INFO format = {};
  format.samplerate = clip.sampleRate;
  format.channels = 1;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
  if (!file) {
    *error = path + ": cannot write (" + sf_strerror(nullptr) + ")";
    return false;
  }
  sf_count_t count = static_cast<sf_count_t>(clip.mono.size());
  bool complete = sf_writef_float(file, clip.mono.data(), count) == count;
  sf_close(file);
  if (!complete) *error = path + ": cannot write the samples";
  return complete;
}
