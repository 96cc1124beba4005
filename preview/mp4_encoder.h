// The MP4, encoded and muxed in the preview's own process: H.264 through
// libavcodec's libx264 encoder (by default preset ultrafast, crf 23, YUV
// 4:2:0; the profile is the lowest the preset's tools need, Constrained
// Baseline for ultrafast), the sound through libavcodec's own AAC encoder
// (its fast coder, 192 kb/s by default), muxed by libavformat into a file
// descriptor the caller opened, with the index first ("faststart"). The
// descriptor must be open for reading too: the index is moved to the front at
// the end by reading the file back through it. Nothing here opens a file by
// name, so no name is taken for a protocol or an address,
// and every write is checked: the first failed write (a full disk, a file
// size limit) fails the call it happens in, and Finish fails unless every
// byte reached the file and it closed cleanly.
#pragma once
#include <signal.h>

#include <cstdint>
#include <string>

struct Mp4Settings {
  std::string name;  // the output's name as the user gave it, for the messages
  int width = 0, height = 0, fps = 25;
  int soundRate = 0;      // the AAC rate (one the encoder takes), 0 for no sound
  int soundChannels = 0;  // 1 to 8
  std::string preset = "ultrafast";  // one of x264's presets
  int crf = 23;                      // 0 (lossless) to 51
  int soundBitRate = 192000;         // bits a second
};

struct Mp4Encoder;

// Sets up both encoders and writes the file's header into `fd`, which the
// encoder owns from then on (closed by Finish or Close, even on failure).
// False with a reason in *error; *encoder is then null and fd closed.
bool OpenMp4Encoder(int fd, const Mp4Settings& settings, Mp4Encoder** encoder, std::string* error);

// The next frame's picture, to draw into: three planes (Y, U, V) and their
// strides. Valid until EncodeMp4Frame.
bool Mp4FramePlanes(Mp4Encoder* encoder, uint8_t* planes[3], int strides[3], std::string* error);
// Encodes what was drawn into those planes as the next frame.
bool EncodeMp4Frame(Mp4Encoder* encoder, std::string* error);

// Sound, `frames` x the settings' channels interleaved floats at the AAC
// rate, already held to full scale. Queued into the encoder's 1024-sample
// frames.
bool EncodeMp4Sound(Mp4Encoder* encoder, const float* samples, long frames, std::string* error);
// No more sound: the last, shorter frame and what the encoder holds back.
bool EndMp4Sound(Mp4Encoder* encoder, std::string* error);

// The frames the video encoder holds back, the index (the trailer), and the
// file closed. Its write errors included; after it only Close is called.
bool FinishMp4(Mp4Encoder* encoder, std::string* error);

// Frees everything and closes the file if it is still open; the caller
// removes the file. Null is fine.
void CloseMp4Encoder(Mp4Encoder* encoder);
