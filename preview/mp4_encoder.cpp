// libx264 and the AAC encoder through libavcodec, the MP4 muxer of
// libavformat over a file descriptor of ours; or libvpx-vp9, libopus and the
// WebM muxer.
#include "preview/mp4_encoder.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "preview/ffmpeg_log.h"

struct Mp4Encoder {
  std::string name;
  int fd = -1;
  int writeFailure = 0;  // errno of the first write or seek of the file that failed
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* soundFrame = nullptr;
  AVPacket* packet = nullptr;
  int64_t frames = 0;        // the next picture's time, in frames
  int64_t soundSamples = 0;  // the next sound frame's time, in samples
  std::vector<float> pendingSound;  // interleaved, less than one encoder frame
  bool soundEnded = false;
  bool webm = false;
  const char* videoWhat = "the H.264 encoder";  // for the messages
  const char* soundWhat = "the AAC encoder";
};

// The muxer's bytes go out in pieces of this size (flush_packets off, below);
// the index is written at the end and the size of the media data patched in
// with one seek back.
static const int kIoBufferBytes = 256 * 1024;

// x264's threads for a picture of `pixels`. At 320 x 200 (scale 1) the
// encoder takes less than the rest of a frame's work and its threads only add
// their own: one thread took 0.98 ms of CPU a frame against 1.10 for x264's
// own choice (1.5 a core), in the same time. Larger pictures get x264's own
// choice, as under the ffmpeg program: at scale 2 it costs no more CPU and
// shortens a render by a sixth.
static int VideoThreads(int pixels) { return pixels <= 320 * 200 ? 1 : 0; }

static std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// FFmpeg 7 (libavformat 61, Debian 13) hands the bytes to write as const.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WrittenBytes = const uint8_t*;
#else
using WrittenBytes = uint8_t*;
#endif

static int WriteBytes(void* opaque, WrittenBytes data, int size) {
  Mp4Encoder* encoder = static_cast<Mp4Encoder*>(opaque);
  int left = size;
  while (left > 0) {
    ssize_t written = write(encoder->fd, data, static_cast<size_t>(left));
    if (written > 0) {
      data += written;
      left -= static_cast<int>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // A regular file that takes nothing is as full as one that says so.
    if (encoder->writeFailure == 0) encoder->writeFailure = written < 0 ? errno : ENOSPC;
    return AVERROR(encoder->writeFailure);
  }
  return size;
}

static int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  Mp4Encoder* encoder = static_cast<Mp4Encoder*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info;
    return fstat(encoder->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  off_t position = lseek(encoder->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  if (position < 0) {
    if (encoder->writeFailure == 0) encoder->writeFailure = errno;
    return AVERROR(errno);
  }
  return static_cast<int64_t>(position);
}

// Faststart moves the media data back by the index's size at the end, and
// reads what it moves through a second context that it opens by the file's
// name. Here that context reads the same descriptor at its own offset
// (pread), so the file is never opened by name: the temporary file stays the
// only file, and the guard's rename stays the only way it gets its name.
struct IndexReader {
  int fd;
  int64_t position;
};

static const int kReadBufferBytes = 64 * 1024;

static int ReadBack(void* opaque, uint8_t* data, int size) {
  IndexReader* reader = static_cast<IndexReader*>(opaque);
  for (;;) {
    ssize_t got = pread(reader->fd, data, static_cast<size_t>(size), static_cast<off_t>(reader->position));
    if (got > 0) {
      reader->position += got;
      return static_cast<int>(got);
    }
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

static int64_t SeekBack(void* opaque, int64_t offset, int whence) {
  IndexReader* reader = static_cast<IndexReader*>(opaque);
  struct stat info;
  if (whence & AVSEEK_SIZE)
    return fstat(reader->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_SET) reader->position = offset;
  else if (whence == SEEK_CUR) reader->position += offset;
  else if (whence == SEEK_END && fstat(reader->fd, &info) == 0) reader->position = info.st_size + offset;
  else return AVERROR(EINVAL);
  return reader->position;
}

// The muxer names no other file to open: the one thing it may ask for is
// its own file, to read it back, and it gets the reader above. Anything
// else gets nothing.
static int OpenReadBack(AVFormatContext* format, AVIOContext** io, const char*, int flags, AVDictionary**) {
  if ((flags & AVIO_FLAG_WRITE) || !(flags & AVIO_FLAG_READ)) return AVERROR(EPERM);
  Mp4Encoder* encoder = static_cast<Mp4Encoder*>(format->opaque);
  IndexReader* reader = new IndexReader{encoder->fd, 0};
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kReadBufferBytes));
  *io = buffer ? avio_alloc_context(buffer, kReadBufferBytes, 0, reader, ReadBack, nullptr, SeekBack) : nullptr;
  if (!*io) {
    av_free(buffer);
    delete reader;
    return AVERROR(ENOMEM);
  }
  return 0;
}

static int CloseReadBack(AVFormatContext*, AVIOContext* io) {
  delete static_cast<IndexReader*>(io->opaque);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return 0;
}

// A failed write of the file is the disk's (or a size limit's) reason, in the
// system's words; anything else is libavformat's.
static bool WriteFailed(Mp4Encoder* encoder, int code, std::string* error) {
  std::string reason;
  if (encoder->writeFailure != 0) reason = strerror(encoder->writeFailure);
  else if (encoder->io && encoder->io->error < 0) reason = ErrorText(encoder->io->error);
  else reason = ErrorText(code);
  *error = "cannot write " + encoder->name + ": " + reason;
  return false;
}

static bool Written(Mp4Encoder* encoder) {
  return encoder->writeFailure == 0 && (!encoder->io || encoder->io->error >= 0);
}

static bool EncoderFailed(Mp4Encoder* encoder, const char* what, int code, std::string* error) {
  *error = "cannot make " + encoder->name + ": " + what + " failed (" + ErrorText(code) + ")";
  const std::string said = TakeFfmpegComplaint();
  if (!said.empty()) *error += ": " + said;
  return false;
}

// Every packet the encoder has ready, into the muxer, which interleaves the
// two streams by time before they reach the file.
static bool Drain(Mp4Encoder* encoder, AVCodecContext* codec, AVStream* stream, const char* what,
                  std::string* error) {
  for (;;) {
    int code = avcodec_receive_packet(codec, encoder->packet);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return EncoderFailed(encoder, what, code, error);
    encoder->packet->stream_index = stream->index;
    av_packet_rescale_ts(encoder->packet, codec->time_base, stream->time_base);
    code = av_interleaved_write_frame(encoder->format, encoder->packet);
    av_packet_unref(encoder->packet);
    if (code < 0 || !Written(encoder)) return WriteFailed(encoder, code, error);
  }
}

// Options an encoder did not take are a failure, not a silent default.
static bool OpenCodec(Mp4Encoder* encoder, AVCodecContext* codec, const AVCodec* found, AVDictionary** options,
                      const char* what, std::string* error) {
  int code = avcodec_open2(codec, found, options);
  if (code < 0) {
    av_dict_free(options);
    return EncoderFailed(encoder, what, code, error);
  }
  const AVDictionaryEntry* left = av_dict_get(*options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  if (left) {
    *error = "cannot make " + encoder->name + ": " + what + " does not take the option " + left->key;
    av_dict_free(options);
    return false;
  }
  av_dict_free(options);
  return true;
}

// VP9's speed for an x264 preset: libvpx's cpu-used from 8 (ultrafast) down
// to 0 (veryslow and placebo), with the realtime deadline for the three
// fastest, as x264's own presets trade speed for size. --crf is VP9's own
// constant quality (its scale runs to 63; 0 to 51 of it are offered).
static void Vp9Options(const Mp4Settings& settings, AVDictionary** options) {
  static const char* const kOrder[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                       "medium",    "slow",      "slower",   "veryslow", "placebo"};
  int place = 0;
  for (int i = 0; i < 10; i++)
    if (settings.preset == kOrder[i]) place = i;
  av_dict_set(options, "deadline", place <= 2 ? "realtime" : "good", 0);
  av_dict_set(options, "cpu-used", std::to_string(place >= 8 ? 0 : 8 - place).c_str(), 0);
  av_dict_set(options, "crf", std::to_string(settings.crf).c_str(), 0);
  // Rows encoded on several threads, as a 1080p frame needs.
  av_dict_set(options, "row-mt", "1", 0);
}

static bool OpenVideo(Mp4Encoder* encoder, const Mp4Settings& settings, std::string* error) {
  const char* codecName = settings.webm ? "libvpx-vp9" : "libx264";
  const AVCodec* found = avcodec_find_encoder_by_name(codecName);
  if (!found) {
    *error = "cannot make " + encoder->name + ": FFmpeg's libavcodec here has no " + codecName + " encoder";
    return false;
  }
  AVCodecContext* video = encoder->video = avcodec_alloc_context3(found);
  encoder->picture = av_frame_alloc();
  if (!video || !encoder->picture) {
    *error = "cannot make " + encoder->name + ": out of memory";
    return false;
  }
  video->width = settings.width;
  video->height = settings.height;
  video->pix_fmt = AV_PIX_FMT_YUV420P;
  video->time_base = AVRational{1, settings.fps};
  video->framerate = AVRational{settings.fps, 1};
  video->thread_count = VideoThreads(settings.width * settings.height);
  if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // ultrafast (the default) takes a third of veryfast's time for a file about
  // half again as large: the encoder, not the plug-in, sets the pace of a
  // render. No profile is asked for: x264 writes the lowest one the preset's
  // tools need, so the profile follows the preset.
  AVDictionary* options = nullptr;
  if (settings.webm) {
    // Constant quality: no bit rate aimed at.
    video->bit_rate = 0;
    Vp9Options(settings, &options);
  } else {
    av_dict_set(&options, "preset", settings.preset.c_str(), 0);
    av_dict_set(&options, "crf", std::to_string(settings.crf).c_str(), 0);
  }
  if (!OpenCodec(encoder, video, found, &options, encoder->videoWhat, error)) return false;
  encoder->picture->format = AV_PIX_FMT_YUV420P;
  encoder->picture->width = settings.width;
  encoder->picture->height = settings.height;
  int code = av_frame_get_buffer(encoder->picture, 0);
  if (code < 0) return EncoderFailed(encoder, "the picture", code, error);
  AVStream* stream = encoder->videoStream = avformat_new_stream(encoder->format, nullptr);
  if (!stream) {
    *error = "cannot make " + encoder->name + ": out of memory";
    return false;
  }
  stream->time_base = video->time_base;
  stream->avg_frame_rate = video->framerate;
  // The sample entry's compressor name, as the ffmpeg program writes it.
  av_dict_set(&stream->metadata, "encoder", (std::string(LIBAVCODEC_IDENT " ") + codecName).c_str(), 0);
  code = avcodec_parameters_from_context(stream->codecpar, video);
  if (code < 0) return EncoderFailed(encoder, "the video stream", code, error);
  return true;
}

static bool OpenSound(Mp4Encoder* encoder, const Mp4Settings& settings, std::string* error) {
  const AVCodec* found = avcodec_find_encoder_by_name(settings.webm ? "libopus" : "aac");
  if (!found) {
    *error = "cannot make " + encoder->name + ": FFmpeg's libavcodec here has no " +
             (settings.webm ? "libopus" : "AAC") + " encoder";
    return false;
  }
  AVCodecContext* sound = encoder->sound = avcodec_alloc_context3(found);
  encoder->soundFrame = av_frame_alloc();
  if (!sound || !encoder->soundFrame) {
    *error = "cannot make " + encoder->name + ": out of memory";
    return false;
  }
  // libopus takes interleaved floats, the AAC encoder planar ones.
  const AVSampleFormat format = settings.webm ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_FLTP;
  sound->sample_fmt = format;
  sound->sample_rate = settings.soundRate;
  av_channel_layout_default(&sound->ch_layout, settings.soundChannels);
  // Opus names 5.1's rear pair "back" where FFmpeg's default says "side":
  // the same six channels in the same order, under the name libopus takes.
  if (settings.webm && settings.soundChannels == 6) {
    av_channel_layout_uninit(&sound->ch_layout);
    av_channel_layout_from_mask(&sound->ch_layout, AV_CH_LAYOUT_5POINT1_BACK);
  }
  sound->bit_rate = settings.soundBitRate;
  // libopus takes at most 256 kb/s a channel: a mono WebM at 512k gets 256k.
  if (settings.webm && sound->bit_rate > 256000L * settings.soundChannels)
    sound->bit_rate = 256000L * settings.soundChannels;
  sound->time_base = AVRational{1, settings.soundRate};
  if (encoder->format->oformat->flags & AVFMT_GLOBALHEADER) sound->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  // The fast coder: the default one takes as long as the video.
  if (!settings.webm) av_dict_set(&options, "aac_coder", "fast", 0);
  if (!OpenCodec(encoder, sound, found, &options, encoder->soundWhat, error)) return false;
  AVFrame* frame = encoder->soundFrame;
  frame->format = format;
  frame->sample_rate = settings.soundRate;
  frame->nb_samples = sound->frame_size;
  int code = av_channel_layout_copy(&frame->ch_layout, &sound->ch_layout);
  if (code >= 0) code = av_frame_get_buffer(frame, 0);
  if (code < 0) return EncoderFailed(encoder, "the sound's frame", code, error);
  AVStream* stream = encoder->soundStream = avformat_new_stream(encoder->format, nullptr);
  if (!stream) {
    *error = "cannot make " + encoder->name + ": out of memory";
    return false;
  }
  stream->time_base = sound->time_base;
  av_dict_set(&stream->metadata, "encoder", settings.webm ? LIBAVCODEC_IDENT " libopus" : LIBAVCODEC_IDENT " aac", 0);
  code = avcodec_parameters_from_context(stream->codecpar, sound);
  if (code < 0) return EncoderFailed(encoder, "the sound stream", code, error);
  return true;
}

bool OpenMp4Encoder(int fd, const Mp4Settings& settings, Mp4Encoder** result, std::string* error) {
  QuietFfmpegLog();
  TakeFfmpegComplaint();  // an earlier file's
  Mp4Encoder* encoder = new Mp4Encoder;
  encoder->name = settings.name;
  encoder->fd = fd;
  encoder->webm = settings.webm;
  if (settings.webm) {
    encoder->videoWhat = "the VP9 encoder";
    encoder->soundWhat = "the Opus encoder";
  }
  *result = nullptr;
  encoder->packet = av_packet_alloc();
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  encoder->io = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 1, encoder, nullptr, WriteBytes, SeekBytes)
                       : nullptr;
  if (!encoder->io) av_free(buffer);
  if (avformat_alloc_output_context2(&encoder->format, nullptr, settings.webm ? "webm" : "mp4", nullptr) < 0 ||
      !encoder->io ||
      !encoder->packet) {
    *error = "cannot make " + settings.name + ": out of memory";
    CloseMp4Encoder(encoder);
    return false;
  }
  encoder->format->pb = encoder->io;
  // Not marked AVFMT_FLAG_CUSTOM_IO, which would turn faststart off: the
  // context is ours all the same, freed here and never closed by libavformat.
  encoder->format->opaque = encoder;
  encoder->format->io_open = OpenReadBack;
  encoder->format->io_close2 = CloseReadBack;
  // A buffer at a time: by default the muxer flushes after every packet, a
  // write of a few hundred bytes for each AAC frame. A failed write is found
  // at the flush either way.
  encoder->format->flush_packets = 0;
  // As the ffmpeg program marks its files.
  av_dict_set(&encoder->format->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
  if (!OpenVideo(encoder, settings, error) ||
      (settings.soundRate > 0 && !OpenSound(encoder, settings, error))) {
    CloseMp4Encoder(encoder);
    return false;
  }
  // The index before the media data, so that a browser or a video site
  // plays the file as it arrives. It costs one more pass over the file at
  // the end, reading it back and writing it again shifted.
  AVDictionary* muxerOptions = nullptr;
  if (!settings.webm) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  int code = avformat_write_header(encoder->format, &muxerOptions);
  const bool taken = !av_dict_get(muxerOptions, "", nullptr, AV_DICT_IGNORE_SUFFIX);
  av_dict_free(&muxerOptions);
  if (code >= 0 && !taken) {
    *error = "cannot make " + settings.name + ": the MP4 muxer does not take movflags";
    CloseMp4Encoder(encoder);
    return false;
  }
  if (code < 0 || !Written(encoder)) {
    WriteFailed(encoder, code, error);
    CloseMp4Encoder(encoder);
    return false;
  }
  *result = encoder;
  return true;
}

bool Mp4FramePlanes(Mp4Encoder* encoder, uint8_t* planes[3], int strides[3], std::string* error) {
  // The encoder copies each picture it is given, so the one buffer is
  // normally free again; should it still be held, a new one is made.
  int code = av_frame_make_writable(encoder->picture);
  if (code < 0) return EncoderFailed(encoder, "the picture", code, error);
  for (int plane = 0; plane < 3; plane++) {
    planes[plane] = encoder->picture->data[plane];
    strides[plane] = encoder->picture->linesize[plane];
  }
  return true;
}

bool EncodeMp4Frame(Mp4Encoder* encoder, std::string* error) {
  encoder->picture->pts = encoder->frames++;
  int code = avcodec_send_frame(encoder->video, encoder->picture);
  if (code < 0) return EncoderFailed(encoder, encoder->videoWhat, code, error);
  return Drain(encoder, encoder->video, encoder->videoStream, encoder->videoWhat, error);
}

// `count` interleaved frames as one frame of the encoder's planar floats.
static bool SendSound(Mp4Encoder* encoder, const float* samples, int count, std::string* error) {
  AVFrame* frame = encoder->soundFrame;
  int code = av_frame_make_writable(frame);
  if (code < 0) return EncoderFailed(encoder, "the sound's frame", code, error);
  const int channels = encoder->sound->ch_layout.nb_channels;
  frame->nb_samples = count;
  if (encoder->webm) {
    memcpy(frame->data[0], samples, sizeof(float) * static_cast<size_t>(count) * channels);
  } else {
    for (int c = 0; c < channels; c++) {
      float* plane = reinterpret_cast<float*>(frame->extended_data[c]);
      for (int i = 0; i < count; i++) plane[i] = samples[static_cast<size_t>(i) * channels + c];
    }
  }
  frame->pts = encoder->soundSamples;
  encoder->soundSamples += count;
  code = avcodec_send_frame(encoder->sound, frame);
  if (code < 0) return EncoderFailed(encoder, encoder->soundWhat, code, error);
  return Drain(encoder, encoder->sound, encoder->soundStream, encoder->soundWhat, error);
}

bool EncodeMp4Sound(Mp4Encoder* encoder, const float* samples, long frames, std::string* error) {
  if (!encoder->sound || encoder->soundEnded || frames <= 0) return true;
  const int channels = encoder->sound->ch_layout.nb_channels;
  const int frameSize = encoder->sound->frame_size;
  const size_t frameFloats = static_cast<size_t>(frameSize) * channels;
  std::vector<float>& pending = encoder->pendingSound;
  pending.insert(pending.end(), samples, samples + static_cast<size_t>(frames) * channels);
  size_t at = 0;
  for (; pending.size() - at >= frameFloats; at += frameFloats)
    if (!SendSound(encoder, pending.data() + at, frameSize, error)) return false;
  pending.erase(pending.begin(), pending.begin() + static_cast<long>(at));
  return true;
}

bool EndMp4Sound(Mp4Encoder* encoder, std::string* error) {
  if (!encoder->sound || encoder->soundEnded) return true;
  encoder->soundEnded = true;
  const int channels = encoder->sound->ch_layout.nb_channels;
  std::vector<float>& pending = encoder->pendingSound;
  // The encoder takes a shorter last frame.
  if (!pending.empty() && !SendSound(encoder, pending.data(), static_cast<int>(pending.size() / channels), error))
    return false;
  pending.clear();
  int code = avcodec_send_frame(encoder->sound, nullptr);
  if (code < 0) return EncoderFailed(encoder, encoder->soundWhat, code, error);
  return Drain(encoder, encoder->sound, encoder->soundStream, encoder->soundWhat, error);
}

bool FinishMp4(Mp4Encoder* encoder, std::string* error) {
  if (!EndMp4Sound(encoder, error)) return false;
  int code = avcodec_send_frame(encoder->video, nullptr);
  if (code < 0) return EncoderFailed(encoder, encoder->videoWhat, code, error);
  if (!Drain(encoder, encoder->video, encoder->videoStream, encoder->videoWhat, error)) return false;
  code = av_write_trailer(encoder->format);
  if (code >= 0) avio_flush(encoder->io);
  if (code < 0 || !Written(encoder)) return WriteFailed(encoder, code, error);
  // A file system that writes back late (NFS, a full quota) may say so only here.
  const int fd = encoder->fd;
  encoder->fd = -1;
  if (close(fd) != 0) {
    encoder->writeFailure = errno;
    return WriteFailed(encoder, 0, error);
  }
  return true;
}

void CloseMp4Encoder(Mp4Encoder* encoder) {
  if (!encoder) return;
  avcodec_free_context(&encoder->video);
  avcodec_free_context(&encoder->sound);
  av_frame_free(&encoder->picture);
  av_frame_free(&encoder->soundFrame);
  av_packet_free(&encoder->packet);
  avformat_free_context(encoder->format);
  if (encoder->io) {
    av_freep(&encoder->io->buffer);
    avio_context_free(&encoder->io);
  }
  if (encoder->fd >= 0) close(encoder->fd);
  delete encoder;
}
