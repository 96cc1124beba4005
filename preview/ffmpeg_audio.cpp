// libavformat and libavcodec over a file we open ourselves.
#include "preview/ffmpeg_audio.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "preview/ffmpeg_log.h"
#include "preview/resampler.h"

struct FfmpegAudio {
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int sampleRate = 0;
  bool flushing = false;
  const volatile sig_atomic_t* cancel = nullptr;
  int readFailure = 0;       // errno of a failed read of the file itself
  // A stretch at another rate than the first, brought back to the first.
  Resampler resampler;
  bool frameHeld = false;    // `frame` waits for the next call: the resampler's tail went first
  std::vector<float> converted;
};

static const int kIoBufferBytes = 64 * 1024;

static std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

static int ReadBytes(void* opaque, uint8_t* buffer, int size) {
  FfmpegAudio* audio = static_cast<FfmpegAudio*>(opaque);
  for (;;) {
    ssize_t got = read(audio->fd, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    // A failure of the disk is ours to report; any other error a demuxer
    // returns is the file's own damage.
    if (errno != EINTR) {
      audio->readFailure = errno;
      return AVERROR(errno);
    }
    if (audio->cancel && *audio->cancel) return AVERROR_EXIT;
  }
}

static int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  FfmpegAudio* audio = static_cast<FfmpegAudio*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info;
    return fstat(audio->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  off_t position = lseek(audio->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

// Playlists and containers with references would open further files or
// addresses named inside the file; the preview reads the one file it was given.
static int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

static int Interrupted(void* opaque) {
  const volatile sig_atomic_t* cancel = static_cast<const volatile sig_atomic_t*>(opaque);
  return cancel && *cancel ? 1 : 0;
}

void CloseFfmpegAudio(FfmpegAudio* audio) {
  if (!audio) return;
  CloseResampler(&audio->resampler);
  av_frame_free(&audio->frame);
  av_packet_free(&audio->packet);
  avcodec_free_context(&audio->codec);
  avformat_close_input(&audio->format);
  if (audio->io) {
    av_freep(&audio->io->buffer);
    avio_context_free(&audio->io);
  }
  if (audio->fd >= 0) close(audio->fd);
  delete audio;
}

FfmpegOpenResult OpenFfmpegAudio(const std::string& path, const volatile sig_atomic_t* cancel,
                                 FfmpegAudio** result, FfmpegAudioInfo* info, std::string* error) {
  QuietFfmpegLog();
  *result = nullptr;
  FfmpegAudio* audio = new FfmpegAudio;
  audio->cancel = cancel;
  audio->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (audio->fd < 0) {
    *error = strerror(errno);
    CloseFfmpegAudio(audio);
    return kFfmpegFailed;
  }
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  audio->io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, audio, ReadBytes, nullptr, SeekBytes) : nullptr;
  audio->format = avformat_alloc_context();
  if (!audio->io || !audio->format) {
    if (!audio->io) av_free(buffer);
    *error = "out of memory";
    CloseFfmpegAudio(audio);
    return kFfmpegFailed;
  }
  audio->format->pb = audio->io;
  audio->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  audio->format->io_open = RefuseNestedOpen;
  audio->format->interrupt_callback.callback = Interrupted;
  audio->format->interrupt_callback.opaque = const_cast<sig_atomic_t*>(cancel);
  // The name only helps the format probe by its extension; nothing opens it.
  int code = avformat_open_input(&audio->format, path.c_str(), nullptr, nullptr);
  if (code < 0) {
    CloseFfmpegAudio(audio);  // avformat_open_input has freed the context
    return kFfmpegNotAudio;
  }
  if (avformat_find_stream_info(audio->format, nullptr) < 0 && audio->format->nb_streams == 0) {
    CloseFfmpegAudio(audio);
    return kFfmpegNotAudio;
  }
  const AVCodec* decoder = nullptr;
  audio->stream = av_find_best_stream(audio->format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (audio->stream < 0 || !decoder) {
    CloseFfmpegAudio(audio);
    return kFfmpegNotAudio;
  }
  for (unsigned i = 0; i < audio->format->nb_streams; i++)
    if (static_cast<int>(i) != audio->stream) audio->format->streams[i]->discard = AVDISCARD_ALL;
  AVStream* stream = audio->format->streams[audio->stream];
  audio->codec = avcodec_alloc_context3(decoder);
  audio->packet = av_packet_alloc();
  audio->frame = av_frame_alloc();
  if (!audio->codec || !audio->packet || !audio->frame ||
      avcodec_parameters_to_context(audio->codec, stream->codecpar) < 0) {
    *error = "out of memory";
    CloseFfmpegAudio(audio);
    return kFfmpegFailed;
  }
  // One thread: the preview decodes far faster than it renders, and the
  // frames come out in one order.
  audio->codec->thread_count = 1;
  if (avcodec_open2(audio->codec, decoder, nullptr) < 0 || audio->codec->sample_rate <= 0 ||
      audio->codec->ch_layout.nb_channels <= 0) {
    CloseFfmpegAudio(audio);
    return kFfmpegNotAudio;
  }
  audio->sampleRate = audio->codec->sample_rate;
  info->sampleRate = audio->sampleRate;
  info->channels = audio->codec->ch_layout.nb_channels;
  info->lengthHint = -1;
  if (stream->duration > 0 && stream->time_base.den > 0)
    info->lengthHint = av_rescale_q(stream->duration, stream->time_base, AVRational{1, audio->sampleRate});
  else if (audio->format->duration > 0)
    info->lengthHint = av_rescale_q(audio->format->duration, AV_TIME_BASE_Q, AVRational{1, audio->sampleRate});
  *result = audio;
  return kFfmpegOpened;
}

// One frame of any sample layout as interleaved floats, scaled as libsndfile
// scales them (x / 2^(bits-1), exact for every integer width), so a WAV gives
// the same floats through either library.
static void ToFloats(const AVFrame* frame, int channels, std::vector<float>* out) {
  const int count = frame->nb_samples;
  out->resize(static_cast<size_t>(count) * channels);
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
  const AVSampleFormat packed = av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format));
  for (int c = 0; c < channels; c++) {
    const uint8_t* plane = frame->extended_data[planar ? c : 0];
    for (int i = 0; i < count; i++) {
      const size_t at = planar ? static_cast<size_t>(i) : static_cast<size_t>(i) * channels + c;
      float value = 0;
      switch (packed) {
        case AV_SAMPLE_FMT_U8:
          value = static_cast<float>(static_cast<int>(plane[at]) - 128) * (1.0f / 128);
          break;
        case AV_SAMPLE_FMT_S16:
          value = static_cast<float>(reinterpret_cast<const int16_t*>(plane)[at]) * (1.0f / 32768);
          break;
        case AV_SAMPLE_FMT_S32:
          value = static_cast<float>(reinterpret_cast<const int32_t*>(plane)[at]) * (1.0f / 2147483648.0f);
          break;
        case AV_SAMPLE_FMT_S64:
          value = static_cast<float>(static_cast<double>(reinterpret_cast<const int64_t*>(plane)[at]) /
                                     9223372036854775808.0);
          break;
        case AV_SAMPLE_FMT_FLT: value = reinterpret_cast<const float*>(plane)[at]; break;
        case AV_SAMPLE_FMT_DBL: value = static_cast<float>(reinterpret_cast<const double*>(plane)[at]); break;
        default: break;
      }
      (*out)[static_cast<size_t>(i) * channels + c] = value;
    }
  }
}

// What the resampler still holds, as a piece of its own.
static long ResamplerTail(FfmpegAudio* audio, std::vector<float>* samples, int* channels) {
  if (!audio->resampler.context) return 0;
  samples->clear();
  long got = FlushResampler(&audio->resampler, samples);
  *channels = audio->resampler.channels;
  CloseResampler(&audio->resampler);
  return got;
}

// A decoded frame as a piece at the stream's first rate: 0 when the
// resampler has taken it in and given nothing out yet, -1 on a failure.
static long TakeFrame(FfmpegAudio* audio, std::vector<float>* samples, int* channels, std::string* error) {
  AVFrame* frame = audio->frame;
  const int frameChannels = frame->ch_layout.nb_channels;
  const int rate = frame->sample_rate > 0 ? frame->sample_rate : audio->sampleRate;
  Resampler* resampler = &audio->resampler;
  // A stretch of another rate or layout has ended: its tail first, this
  // frame on the next call.
  if (resampler->context && (rate != resampler->fromRate || frameChannels != resampler->channels)) {
    long tail = ResamplerTail(audio, samples, channels);
    if (tail > 0) {
      audio->frameHeld = true;
      return tail;
    }
  }
  if (rate == audio->sampleRate) {
    ToFloats(frame, frameChannels, samples);
    *channels = frameChannels;
    return frame->nb_samples;
  }
  // A damaged header or a joined file: players resample to the rate they
  // opened the device at, and so does the preview, to its first rate.
  if (!resampler->context && !OpenResampler(frameChannels, rate, audio->sampleRate, resampler)) {
    *error = "changes its sample rate in the middle (" + std::to_string(audio->sampleRate) + " Hz, then " +
             std::to_string(rate) + " Hz), and it cannot be resampled";
    return -1;
  }
  ToFloats(frame, frameChannels, &audio->converted);
  samples->clear();
  long got = Resample(resampler, audio->converted.data(), frame->nb_samples, samples);
  *channels = frameChannels;
  return got;
}

long ReadFfmpegAudio(FfmpegAudio* audio, std::vector<float>* samples, int* channels, std::string* error) {
  for (;;) {
    if (audio->cancel && *audio->cancel) {
      *error = "interrupted";
      return -1;
    }
    int code = 0;
    if (audio->frameHeld) audio->frameHeld = false;
    else code = avcodec_receive_frame(audio->codec, audio->frame);
    if (code == 0) {
      AVFrame* frame = audio->frame;
      if (frame->nb_samples <= 0 || frame->ch_layout.nb_channels <= 0) {
        av_frame_unref(frame);
        continue;
      }
      long got = TakeFrame(audio, samples, channels, error);
      if (!audio->frameHeld) av_frame_unref(frame);
      if (got != 0) return got;
      continue;
    }
    if (code == AVERROR_EOF) return ResamplerTail(audio, samples, channels);
    if (code == AVERROR_INVALIDDATA) continue;
    if (code != AVERROR(EAGAIN)) {
      *error = "cannot decode (" + ErrorText(code) + ")";
      return -1;
    }
    if (audio->flushing) return ResamplerTail(audio, samples, channels);
    code = av_read_frame(audio->format, audio->packet);
    if (code == AVERROR_EXIT) {
      *error = "interrupted";
      return -1;
    }
    if (code < 0) {
      // The end, or a tail that no longer parses (a cut-off or damaged
      // file, whatever error the demuxer names for it): what could be read
      // is the track. Only the disk failing under us is an error.
      if (audio->readFailure != 0) {
        *error = std::string("read error (") + strerror(audio->readFailure) + ")";
        return -1;
      }
      audio->flushing = true;
      avcodec_send_packet(audio->codec, nullptr);
      continue;
    }
    if (audio->packet->stream_index == audio->stream) {
      // A packet the decoder refuses is skipped, as a player skips it.
      code = avcodec_send_packet(audio->codec, audio->packet);
      if (code == AVERROR(ENOMEM)) {
        av_packet_unref(audio->packet);
        *error = "cannot decode (" + ErrorText(code) + ")";
        return -1;
      }
    }
    av_packet_unref(audio->packet);
  }
}
