// Where the effect's picture goes in a window of any size: as large as
// fits with the image's 8:5 aspect kept, centred, the rest black.
#pragma once

struct PictureFit {
  double scale;           // screen pixels per image pixel, the same both ways
  int x, y;               // top-left corner of the picture in the window
  int width, height;      // the picture's size on screen
};

PictureFit FitPicture(int areaWidth, int areaHeight);
