// Generates the plug-in's panel picture, bitmap 101: 464 x 64, 24 bits.
#include <cstdio>

#include "tools/bmp.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make-panel OUT.bmp\n");
    return 2;
  }
  RgbImage img;
  img.width = 464;
  img.height = 64;
  img.rgb.assign(size_t(img.width) * img.height * 3, 255);
  return WriteFile(argv[1], EncodeBmp24(img)) ? 0 : 1;
}
