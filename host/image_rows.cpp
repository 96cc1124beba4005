/*
 * Delivers one finished image to a host, either through the host's own drawing function or as rows
 * of blue, green, red and a zero byte, in that order whatever the processor's byte order.
 */
#include "host/image_rows.h"

#include <cstring>

#include "plugin/frame.h"

void CopyImageRows(const uint32_t* image, ImageRows into) {
  if (into.draw) {
    into.draw(into.context, image);
    return;
  }
  const size_t rowBytes = kImageWidth * 4;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (into.stride == rowBytes) {
    memcpy(into.rows, image, rowBytes * kImageHeight);
    return;
  }
  // Bytes between the end of a row and the next stride keep their old values.
  for (int y = 0; y < kImageHeight; y++) memcpy(into.rows + y * into.stride, image + y * kImageWidth, rowBytes);
#else
  for (int y = 0; y < kImageHeight; y++) {
    uint8_t* row = into.rows + y * into.stride;
    for (int x = 0; x < kImageWidth; x++) {
      const uint32_t word = image[y * kImageWidth + x];
      row[4 * x] = static_cast<uint8_t>(word);
      row[4 * x + 1] = static_cast<uint8_t>(word >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(word >> 16);
      row[4 * x + 3] = static_cast<uint8_t>(word >> 24);
    }
  }
#endif
}
