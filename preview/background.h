// The picture behind the effect: a PNG or JPEG file, or the cover art an
// audio file carries (the attached picture FFmpeg finds in MP3, FLAC, M4A and
// Ogg), decoded by libavcodec and made to fill the frame (cover-fit: enlarged
// or reduced until it covers the frame, centred, its overhang cut off).
// Files are opened here and handed over as bytes, so no name is taken for a
// protocol or an address.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BackgroundPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row after row
};

// False, with a one-line reason naming the file, for a file that cannot be
// read or is no PNG or JPEG that decodes.
bool ReadPictureFile(const std::string& path, BackgroundPicture* picture, std::string* error);
// False, with a one-line reason, for an audio file without cover art or with
// one that does not decode.
bool ReadCoverArt(const std::string& audioPath, BackgroundPicture* picture, std::string* error);

// The picture at width x height, cover-fit, bicubic.
bool FitPicture(const BackgroundPicture& picture, int width, int height, std::vector<uint32_t>* pixels);
