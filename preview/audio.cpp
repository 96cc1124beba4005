// The audio stream over FFmpeg, libsndfile or a clip; the mono mix.
#include "preview/audio.h"

#include "preview/quiet_stderr.h"

#include <errno.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "host/mixdown.h"

// Frames per libsndfile read and per clip piece.
static const long kPieceFrames = 4096;

// What libsndfile's decoders wrote to stderr, for a failure's message.
static std::string Said(const std::string& said) {
  return said.empty() ? "" : "; the decoder said \"" + said + "\"";
}

// Returns the frames read, 0 at the end of the file or -1 with a reason. The buffer is sized in
// floats while libsndfile counts frames, so a stereo file needs 4096 * 2 = 8192 floats. A short
// read leaves the buffer at full size: only the returned count tells how much of it is new.
static long ReadSndfile(AudioStream* stream, std::string* error) {
  stream->piece.resize(static_cast<size_t>(kPieceFrames) * stream->channels);
  StderrCapture capture;
  BeginStderrCapture(&capture);
  sf_count_t got = sf_readf_float(stream->sndfile, stream->piece.data(), kPieceFrames);
  std::string said = EndStderrCapture(&capture);
  if (got > 0) return static_cast<long>(got);
  // No frames can mean the end or a failure, and only the handle's error state tells them apart. A
  // read that did deliver frames is handed on without this test.
  int failure = sf_error(stream->sndfile);
  if (failure != SF_ERR_NO_ERROR) {
    *error = std::string("read error (") + sf_error_number(failure) + Said(said) + ")";
    return -1;
  }
  return 0;
}

// The next piece from whichever source the stream has, into stream->piece.
static long ReadPiece(AudioStream* stream, int* channels, std::string* error) {
  // FFmpeg reports the channel count with each piece, while the other two sources keep the one set
  // at opening.
  if (stream->ffmpeg) return ReadFfmpegAudio(stream->ffmpeg, &stream->piece, channels, error);
  *channels = stream->channels;
  if (stream->sndfile) return ReadSndfile(stream, error);
  // A stream with no source, such as a closed one, reads as ended.
  if (!stream->clip) return 0;
  const std::vector<float>& mono = stream->clip->mono;
  size_t count = mono.size() - stream->clipNext;
  // A clip of 10000 samples comes out as 4096, 4096 and 1808 frames, then 0. clipNext stops at the
  // clip's size, so the subtraction above cannot wrap while the clip keeps its length.
  if (count > static_cast<size_t>(kPieceFrames)) count = kPieceFrames;
  stream->piece.assign(mono.begin() + static_cast<long>(stream->clipNext),
                       mono.begin() + static_cast<long>(stream->clipNext + count));
  stream->clipNext += count;
  return static_cast<long>(count);
}

// Reads up to the first samples and keeps them for the first ReadAudio.
// 1 when there are samples, 0 when the stream holds none, -1 on an error.
static int Prime(AudioStream* stream, std::string* error) {
  int channels = 0;
  long got = ReadPiece(stream, &channels, error);
  if (got <= 0) return got < 0 ? -1 : 0;
  // The samples stay in stream->piece, so nothing may call ReadPiece again until ReadAudio has
  // handed them out.
  stream->pending = got;
  stream->pendingChannels = channels;
  return 1;
}

// Touches the stream only on success; *said is filled either way, for the caller's message.
static bool OpenSndfile(const std::string& path, AudioStream* stream, std::string* said) {
  SF_INFO format = {};
  StderrCapture capture;
  BeginStderrCapture(&capture);
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &format);
  *said = EndStderrCapture(&capture);
  if (!file) return false;
  // MP3 is FFmpeg's; libsndfile's MPEG decoder writes its complaints about
  // what FFmpeg refused straight to our stderr.
  if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || format.channels <= 0 ||
      format.samplerate <= 0) {
    // The stream does not own the handle yet, so CloseAudio would not release it.
    sf_close(file);
    return false;
  }
  stream->sndfile = file;
  stream->sampleRate = format.samplerate;
  stream->channels = format.channels;
  stream->lengthHint = format.frames > 0 ? static_cast<int64_t>(format.frames) : -1;
  return true;
}

bool OpenAudio(const std::string& path, const volatile sig_atomic_t* cancel, AudioStream* stream,
               std::string* error) {
  // Releases whatever the stream held before, so it must be a constructed AudioStream, not raw
  // memory.
  CloseAudio(stream);
  stream->name = path;
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    *error = path + (errno == ENOENT ? ": no such file" : std::string(": ") + strerror(errno));
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = path + ": not a regular file";
    return false;
  }
  if (access(path.c_str(), R_OK) != 0) {
    *error = path + ": cannot read (" + strerror(errno) + ")";
    return false;
  }
  std::string reason;
  FfmpegAudioInfo found;
  TakeFfmpegComplaint();  // an earlier file's
  FfmpegOpenResult opened = OpenFfmpegAudio(path, cancel, &stream->ffmpeg, &found, &reason);
  if (opened == kFfmpegFailed) {
    *error = path + ": cannot read (" + reason + ")";
    return false;
  }
  bool someAudio = false;
  if (opened == kFfmpegOpened) {
    someAudio = true;
    stream->sampleRate = found.sampleRate;
    stream->channels = found.channels;
    stream->lengthHint = found.lengthHint;
    int primed = Prime(stream, &reason);
    if (primed == 1) return true;
    if (primed < 0) {
      *error = path + ": " + reason;
      CloseAudio(stream);
      return false;
    }
    // FFmpeg opened the file but got no samples. The pointer must be null before libsndfile takes
    // over, because ReadPiece asks FFmpeg first whenever it is set.
    CloseFfmpegAudio(stream->ffmpeg);
    stream->ffmpeg = nullptr;
  }
  // Tested before the fallback, so that an interrupted probe is not reported as a file without
  // audio.
  if (cancel && *cancel) {
    *error = "interrupted";
    return false;
  }
  std::string said;
  if (OpenSndfile(path, stream, &said)) {
    someAudio = true;
    int primed = Prime(stream, &reason);
    if (primed == 1) return true;
    if (primed < 0) {
      *error = path + ": " + reason;
      CloseAudio(stream);
      return false;
    }
  }
  CloseAudio(stream);
  *error = path + (someAudio ? ": holds no audio" : ": not an audio file that FFmpeg or libsndfile reads");
  // What a library said about it, if anything: libsndfile's decoder was
  // asked last, FFmpeg's first.
  const std::string ffmpegSaid = TakeFfmpegComplaint();
  if (said.empty()) said = ffmpegSaid;
  if (!said.empty()) *error += " (its decoder said \"" + said + "\")";
  return false;
}

// Nothing is read ahead here, so unlike OpenAudio this accepts an empty clip, whose first
// ReadAudio returns 0.
void OpenClip(const AudioClip& clip, AudioStream* stream) {
  CloseAudio(stream);
  stream->clip = &clip;
  stream->sampleRate = clip.sampleRate;
  stream->channels = 1;
  stream->lengthHint = static_cast<int64_t>(clip.mono.size());
}

long ReadAudio(AudioStream* stream, const float** samples, int* channels, std::string* error) {
  long got;
  if (stream->pending > 0) {
    got = stream->pending;
    *channels = stream->pendingChannels;
    stream->pending = 0;
  } else {
    got = ReadPiece(stream, channels, error);
    // ReadPiece's reasons carry no path; OpenAudio adds it itself for errors met while priming.
    if (got < 0) *error = stream->name + ": " + *error;
  }
  *samples = stream->piece.data();
  return got;
}

// The reset nulls the pointers, so closing twice is harmless. It also drops the piece, ending the
// validity of samples ReadAudio returned; a clip stays with its owner.
void CloseAudio(AudioStream* stream) {
  if (stream->ffmpeg) CloseFfmpegAudio(stream->ffmpeg);
  if (stream->sndfile) sf_close(stream->sndfile);
  *stream = AudioStream();
}

void MixToMono(const float* samples, long frames, int channels, float* mono) {
  // A count of -1 from ReadAudio would turn into a huge size_t without this test.
  if (frames > 0) MixInterleaved(samples, static_cast<size_t>(frames), channels, mono);
}

bool WriteWav(const std::string& path, const AudioClip& clip, std::string* error) {
  SF_INFO format = {};
  format.samplerate = clip.sampleRate;
  format.channels = 1;
  format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
  // There is no handle to ask after a failed open, so the null argument fetches libsndfile's
  // global error.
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
