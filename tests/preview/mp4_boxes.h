// The top-level boxes of an MP4, in file order ("ftyp moov free mdat"): a
// file whose index comes first plays as it arrives.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

inline std::string TopLevelBoxes(const std::string& path) {
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) return "(unreadable)";
  std::string names;
  long at = 0;
  unsigned char box[16];
  while (fseek(file, at, SEEK_SET) == 0 && fread(box, 1, 16, file) >= 8) {
    uint64_t size = (uint64_t{box[0]} << 24) | (uint64_t{box[1]} << 16) | (uint64_t{box[2]} << 8) | box[3];
    if (size == 1)
      for (int i = 8; i < 16; i++) size = size << 8 | box[i];
    if (size < 8) break;
    names += (names.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(box + 4), 4);
    at += static_cast<long>(size);
  }
  fclose(file);
  return names;
}
