// libpng's simplified API: one call for the whole picture.
#include "preview/png.h"

#include <errno.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

// Repacks the pixel words into a tight RGB buffer and has libpng write it to the opened file. True
// is returned only once the write, the flush and the close have all succeeded.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; i++) {
    // 0x00336699 becomes the bytes 33, 66, 99; each cast drops the bits above its colour.
    rgb[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
  }
  FILE* file = fopen(path.c_str(), "wbe");
  if (!file) {
    *error = strerror(errno);
    return false;
  }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
  // A full disk often shows only when the last buffer goes out.
  int flushFailure = fflush(file) != 0 || ferror(file) ? errno : 0;
  bool closed = fclose(file) == 0;
  // libpng's own message is used only when its write failed and the flush did not; otherwise the
  // system's reason is given.
  if (!written || flushFailure || !closed) {
    *error = !written && !flushFailure ? image.message : strerror(flushFailure ? flushFailure : errno);
    png_image_free(&image);
    return false;
  }
  return true;
}
