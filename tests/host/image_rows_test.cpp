// The image into a host's rows: each word as its little-endian bytes (BGRx),
// row by row at the host's stride, nothing written between the rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/image_rows.h"
#include "plugin/frame.h"

namespace {

TEST(ImageRows, EachWordIsItsLittleEndianBytesAtTheHostsStride) {
  std::vector<uint32_t> image(kImagePixels);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFFu;
  for (size_t stride : {size_t{kImageWidth * 4}, size_t{kImageWidth * 4 + 12}, size_t{kImageWidth * 8}}) {
    SCOPED_TRACE(stride);
    std::vector<uint8_t> rows(stride * kImageHeight, 0xAB);
    CopyImageRows(image.data(), ImageRows{rows.data(), stride});
    for (int y = 0; y < kImageHeight; y++) {
      const uint8_t* row = rows.data() + y * stride;
      for (int x = 0; x < kImageWidth; x++) {
        const uint32_t word = image[y * kImageWidth + x];
        const uint8_t expected[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                     static_cast<uint8_t>(word >> 16), 0};
        ASSERT_EQ(0, memcmp(row + 4 * x, expected, 4)) << "pixel " << x << "," << y;
      }
      for (size_t pad = kImageWidth * 4; pad < stride; pad++) ASSERT_EQ(row[pad], 0xAB) << "line " << y;
    }
  }
}

}  // namespace
