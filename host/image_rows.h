// The plug-in's image in a host's frame buffer: rows of 320 four-byte
// little-endian words 0x00RRGGBB (GStreamer's BGRx), `stride` bytes apart.
#pragma once
#include <cstddef>
#include <cstdint>

struct ImageRows {
  uint8_t* rows = nullptr;  // none: the image stays where the link keeps it
  size_t stride = 0;        // at least 320 * 4
  // Instead of the copy: the image handed to `draw` with `context`, for a
  // host that enlarges or converts it into a frame of its own (the link
  // calls it where it would copy, on its thread).
  void (*draw)(void* context, const uint32_t* image) = nullptr;
  void* context = nullptr;
};

// On a little-endian host the words are already the bytes: one memcpy for
// rows back to back, one per row for a wider stride. A big-endian host
// writes each word's bytes. With `draw` set, calls it instead.
void CopyImageRows(const uint32_t* image, ImageRows into);
