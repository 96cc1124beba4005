// The plug-in's image in a host's frame buffer: rows of 320 four-byte
// little-endian words 0x00RRGGBB (GStreamer's BGRx), `stride` bytes apart.
#pragma once
#include <cstddef>
#include <cstdint>

struct ImageRows {
  uint8_t* rows = nullptr;  // none: the image stays where the link keeps it
  size_t stride = 0;        // at least 320 * 4
};

// On a little-endian host the words are already the bytes: one memcpy for
// rows back to back, one per row for a wider stride. A big-endian host
// writes each word's bytes.
void CopyImageRows(const uint32_t* image, ImageRows into);
