// libavcodec's PNG and MJPEG decoders over bytes read here, libavformat over
// a descriptor for the cover art, libswscale for the fit.
#include "preview/background.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "preview/ffmpeg_log.h"

// A picture file larger than this is not a background anyone means.
static const size_t kMostPictureBytes = 64 * 1024 * 1024;

// One picture from one packet of `codecId`, as 0x00RRGGBB.
static bool DecodePicture(AVCodecID codecId, const uint8_t* bytes, size_t size, BackgroundPicture* picture) {
  // The bytes become a packet, the decoder gives back one frame, and libswscale turns it into
  // words. The picture is filled in before the conversion has succeeded, so after a false its
  // contents mean nothing.
  const AVCodec* decoder = avcodec_find_decoder(codecId);
  if (!decoder) return false;
  AVCodecContext* codec = avcodec_alloc_context3(decoder);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool decoded = false;
  // av_new_packet adds the zeroed padding that libavcodec may read past the data, hence the copy.
  // The size fits an int: ReadPictureFile stops at 64 MiB, and an attached picture's size is an
  // int already.
  if (codec && packet && frame && avcodec_open2(codec, decoder, nullptr) >= 0 &&
      av_new_packet(packet, static_cast<int>(size)) >= 0) {
    memcpy(packet->data, bytes, size);
    // The null packet says that no more input comes, so a frame the decoder would hold back for a
    // later packet is given out now.
    if (avcodec_send_packet(codec, packet) >= 0) avcodec_send_packet(codec, nullptr);
    if (avcodec_receive_frame(codec, frame) >= 0 && frame->width > 0 && frame->height > 0) {
      // Source and target have the same size, so this just changes the pixel format. Bytes B, G,
      // R, 0 read as a little-endian word are 0x00RRGGBB.
      SwsContext* convert = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                           frame->width, frame->height, AV_PIX_FMT_BGR0,
                                           SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
      if (convert) {
        picture->width = frame->width;
        picture->height = frame->height;
        picture->pixels.assign(static_cast<size_t>(frame->width) * frame->height, 0);
        uint8_t* target[1] = {reinterpret_cast<uint8_t*>(picture->pixels.data())};
        const int stride[1] = {4 * frame->width};
        decoded = sws_scale(convert, frame->data, frame->linesize, 0, frame->height, target, stride) > 0;
        sws_freeContext(convert);
        // The padding byte as the plug-in's pixels have it.
        for (uint32_t& pixel : picture->pixels) pixel &= 0xffffff;
      }
    }
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  return decoded;
}

// Appends up to the end of the file. On false, errno holds the reason for the caller's message,
// which is why a file over the limit sets EFBIG.
static bool ReadWhole(int fd, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    bytes->append(buffer, static_cast<size_t>(got));
    if (bytes->size() > kMostPictureBytes) {
      errno = EFBIG;
      return false;
    }
  }
}

bool ReadPictureFile(const std::string& path, BackgroundPicture* picture, std::string* error) {
  QuietFfmpegLog();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = "--background " + path + ": " + strerror(errno);
    return false;
  }
  // Asked of the descriptor, not the path, so the answer is about the very file that is read next.
  // A directory opens read-only without an error and is turned away here.
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *error = "--background " + path + ": not a regular file";
    return false;
  }
  std::string bytes;
  const bool read = ReadWhole(fd, &bytes);
  // Kept before close, which may overwrite errno.
  const int readError = errno;
  close(fd);
  if (!read) {
    *error = "--background " + path + ": " + strerror(readError);
    return false;
  }
  // Known by its first bytes, not its name.
  AVCodecID codecId = AV_CODEC_ID_NONE;
  // compare cuts its range to the string's length, so a file of fewer than eight bytes, even an
  // empty one, compares unequal without a length test.
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0) codecId = AV_CODEC_ID_PNG;
  else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xff\xd8\xff", 3) == 0) codecId = AV_CODEC_ID_MJPEG;
  if (codecId == AV_CODEC_ID_NONE) {
    *error = "--background " + path + ": not a PNG or JPEG picture";
    return false;
  }
  if (!DecodePicture(codecId, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture)) {
    *error = "--background " + path + ": the picture is damaged and does not decode";
    return false;
  }
  return true;
}

static int ReadBytes(void* opaque, uint8_t* buffer, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (;;) {
    ssize_t got = read(fd, buffer, static_cast<size_t>(size));
    if (got > 0) return static_cast<int>(got);
    // libavformat has a code of its own for the end of a file, so read's 0 is translated.
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

static int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info;
    return fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : AVERROR(errno);
  }
  // AVSEEK_FORCE is a hint that may be added to whence; lseek would refuse the value with it, so
  // it is taken out.
  off_t position = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return position < 0 ? AVERROR(errno) : static_cast<int64_t>(position);
}

static int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

bool ReadCoverArt(const std::string& audioPath, BackgroundPicture* picture, std::string* error) {
  QuietFfmpegLog();
  if (audioPath.empty()) {
    *error = "--background cover: the built-in soundtrack has no cover art; give an audio file or a picture";
    return false;
  }
  int fd = open(audioPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *error = audioPath + ": " + strerror(errno);
    return false;
  }
  const int kIoBytes = 64 * 1024;
  // From av_malloc because libavformat may free or replace the buffer while it probes. The
  // callbacks get the address of fd, so fd has to outlive io.
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBytes));
  AVIOContext* io = buffer ? avio_alloc_context(buffer, kIoBytes, 0, &fd, ReadBytes, nullptr, SeekBytes) : nullptr;
  AVFormatContext* format = avformat_alloc_context();
  bool found = false, decoded = false;
  if (io && format) {
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = RefuseNestedOpen;
    // The name only helps the probe by its extension; nothing opens it.
    if (avformat_open_input(&format, audioPath.c_str(), nullptr, nullptr) >= 0) {
      // Stops at the first attached picture that has data, even if it does not decode; a later one
      // is not tried.
      for (unsigned i = 0; i < format->nb_streams && !found; i++) {
        const AVStream* stream = format->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0) continue;
        found = true;
        decoded = DecodePicture(stream->codecpar->codec_id, stream->attached_pic.data,
                                static_cast<size_t>(stream->attached_pic.size), picture);
      }
      avformat_close_input(&format);
    }
  } else if (!io) {
    av_free(buffer);
  }
  // Already null once avformat_open_input has run: it frees the context when it fails, and
  // avformat_close_input clears it. What this frees is a context left over when io could not be
  // made.
  avformat_free_context(format);
  if (io) {
    // Taken from io, since the first buffer may have been replaced.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
  close(fd);
  if (!found) *error = "--background cover: " + audioPath + " carries no cover art";
  else if (!decoded) *error = "--background cover: the cover art in " + audioPath + " does not decode";
  return found && decoded;
}

bool FitPicture(const BackgroundPicture& picture, int width, int height, std::vector<uint32_t>* pixels) {
  // The part of the picture of the frame's shape, centred: all of its width
  // or all of its height.
  int cropWidth = picture.width, cropHeight = picture.height;
  // Compares the two shapes by cross-multiplying, in long to keep the products from overflowing an
  // int. A 4000 x 3000 picture for a 1920 x 1080 frame gives 4,320,000 against 5,760,000, so the
  // width stays, the height becomes 4000 * 1080 / 1920 = 2250, and top is 375. width and height
  // must be above 0.
  if (static_cast<long>(picture.width) * height > static_cast<long>(picture.height) * width)
    cropWidth = std::max(1, static_cast<int>(static_cast<long>(picture.height) * width / height));
  else
    cropHeight = std::max(1, static_cast<int>(static_cast<long>(picture.width) * height / width));
  const int left = (picture.width - cropWidth) / 2, top = (picture.height - cropHeight) / 2;
  SwsContext* fit = sws_getContext(cropWidth, cropHeight, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_BGR0,
                                   SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!fit) return false;
  pixels->assign(static_cast<size_t>(width) * height, 0);
  // The crop is made by pointing at its first pixel and keeping the whole picture's stride, so
  // nothing is copied.
  const uint8_t* source[1] = {
      reinterpret_cast<const uint8_t*>(picture.pixels.data() + static_cast<size_t>(top) * picture.width + left)};
  const int sourceStride[1] = {4 * picture.width};
  uint8_t* target[1] = {reinterpret_cast<uint8_t*>(pixels->data())};
  const int targetStride[1] = {4 * width};
  sws_scale(fit, source, sourceStride, 0, cropHeight, target, targetStride);
  sws_freeContext(fit);
  for (uint32_t& pixel : *pixels) pixel &= 0xffffff;
  return true;
}
