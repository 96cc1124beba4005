// Writes device-independent bitmaps as the resource compiler takes them:
// BITMAPFILEHEADER + BITMAPINFOHEADER, uncompressed (BI_RGB), rows bottom-up,
// each row padded to 4 bytes, 2834 pixels per metre (72 dpi) both ways.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

struct RgbImage {  // top-down, 3 bytes per pixel: red, green, blue
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

struct PalettedImage {  // top-down, one palette index per pixel
  int width = 0, height = 0;
  std::vector<uint8_t> index;
  uint8_t palette[256][3] = {};  // red, green, blue
};

namespace bmp_detail {
inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
inline void Headers(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t paletteBytes) {
  uint32_t rowBytes = ((uint32_t(width) * bits + 31) / 32) * 4;
  uint32_t dataOffset = 14 + 40 + paletteBytes;
  uint32_t imageBytes = rowBytes * uint32_t(height);
  out.push_back('B');
  out.push_back('M');
  Put32(out, dataOffset + imageBytes);
  Put32(out, 0);
  Put32(out, dataOffset);
  Put32(out, 40);               // BITMAPINFOHEADER
  Put32(out, uint32_t(width));
  Put32(out, uint32_t(height)); // positive: bottom-up
  Put16(out, 1);                // planes
  Put16(out, uint32_t(bits));
  Put32(out, 0);                // BI_RGB
  Put32(out, imageBytes);
  Put32(out, 2834);             // pixels per metre
  Put32(out, 2834);
  Put32(out, paletteBytes ? 256 : 0);
  Put32(out, 0);
}
}  // namespace bmp_detail

inline std::vector<uint8_t> EncodeBmp24(const RgbImage& img) {
  std::vector<uint8_t> out;
  bmp_detail::Headers(out, img.width, img.height, 24, 0);
  size_t pad = (4 - (size_t(img.width) * 3) % 4) % 4;
  for (int y = img.height - 1; y >= 0; y--) {
    const uint8_t* row = &img.rgb[size_t(y) * img.width * 3];
    for (int x = 0; x < img.width; x++) {  // stored blue, green, red
      out.push_back(row[x * 3 + 2]);
      out.push_back(row[x * 3 + 1]);
      out.push_back(row[x * 3 + 0]);
    }
    out.insert(out.end(), pad, 0);
  }
  return out;
}

inline std::vector<uint8_t> EncodeBmp8(const PalettedImage& img) {
  std::vector<uint8_t> out;
  bmp_detail::Headers(out, img.width, img.height, 8, 256 * 4);
  for (int i = 0; i < 256; i++) {  // RGBQUAD: blue, green, red, 0
    out.push_back(img.palette[i][2]);
    out.push_back(img.palette[i][1]);
    out.push_back(img.palette[i][0]);
    out.push_back(0);
  }
  size_t pad = (4 - size_t(img.width) % 4) % 4;
  for (int y = img.height - 1; y >= 0; y--) {
    const uint8_t* row = &img.index[size_t(y) * img.width];
    out.insert(out.end(), row, row + img.width);
    out.insert(out.end(), pad, 0);
  }
  return out;
}

inline bool WriteFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}
