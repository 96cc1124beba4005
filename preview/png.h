// PNG files through libpng: 8-bit RGB from 0x00RRGGBB pixels.
#pragma once
#include <cstdint>
#include <string>

// False with the reason alone (not the path) in *error.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);
