// PNG files through libpng: 8-bit RGB from 0x00RRGGBB pixels.
#pragma once
#include <cstdint>
#include <string>

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);
