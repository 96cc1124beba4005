// The enlargement and the blend.
#include "preview/frame_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "plugin/frame.h"

// Enlarges each effect image to its planned size and lays the part inside the frame over black or
// a picture. OpenFrameComposer sets up the scaler and the buffers, ComposeFrame reuses them for
// image after image, and CloseFrameComposer frees the scaler. Opening closes first, so a composer
// can be opened again without leaking its scaler.
bool OpenFrameComposer(const FrameLayout& layout, std::vector<uint32_t> picture, double opacity,
                       FrameComposer* composer) {
  CloseFrameComposer(composer);
  composer->layout = layout;
  // Bicubic: softer than Lanczos, which rings around the effect's thin bright
  // lines on black; bilinear shows the pixel grid as a lattice at 5.4 times.
  composer->enlarge = sws_getContext(kImageWidth, kImageHeight, AV_PIX_FMT_BGR0, layout.effectWidth,
                                     layout.effectHeight, AV_PIX_FMT_BGR0,
                                     (layout.smooth ? SWS_BICUBIC : SWS_POINT) | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
  if (!composer->enlarge) return false;
  composer->enlarged.assign(static_cast<size_t>(layout.effectWidth) * layout.effectHeight, 0);
  composer->picture = std::move(picture);
  // Rounded to the blend's 0..255 scale, so an opacity of 0.5 becomes 128; the opacity must lie in
  // 0..1.
  composer->alpha = static_cast<uint32_t>(std::lround(opacity * 255));
  const size_t pixels = static_cast<size_t>(layout.width) * layout.height;
  if (composer->picture.empty()) composer->frame.assign(pixels, 0);
  else composer->frame = composer->picture;
  return true;
}

const uint32_t* ComposeFrame(FrameComposer* composer, const uint32_t* image) {
  const FrameLayout& layout = composer->layout;
  const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(image)};
  const int sourceStride[1] = {4 * kImageWidth};
  uint8_t* target[1] = {reinterpret_cast<uint8_t*>(composer->enlarged.data())};
  const int targetStride[1] = {4 * layout.effectWidth};
  sws_scale(composer->enlarge, source, sourceStride, 0, kImageHeight, target, targetStride);
  // The part of the enlarged effect that lies in the frame; the bars keep
  // what they were given at the start (black or the picture).
  const int firstX = layout.left < 0 ? -layout.left : 0, firstY = layout.top < 0 ? -layout.top : 0;
  // With left -100, an effect 840 wide and a frame 640 wide, firstX is 100 and min(740, 640) gives
  // 640 columns. With left 100 and an effect 440 wide, min(440, 540) keeps all 440.
  const int columns = std::min(layout.effectWidth - firstX, layout.width - std::max(layout.left, 0));
  const int rows = std::min(layout.effectHeight - firstY, layout.height - std::max(layout.top, 0));
  // Over black at full opacity the blend returns the effect's colour channels unchanged, so whole
  // rows can be copied.
  const bool plain = composer->picture.empty() && composer->alpha == 255;
  for (int y = 0; y < rows; y++) {
    const size_t at = static_cast<size_t>(std::max(layout.top, 0) + y) * layout.width + std::max(layout.left, 0);
    const uint32_t* effect = composer->enlarged.data() + static_cast<size_t>(firstY + y) * layout.effectWidth + firstX;
    uint32_t* out = composer->frame.data() + at;
    if (plain) {
      memcpy(out, effect, sizeof(uint32_t) * columns);
      continue;
    }
    // Blends from the untouched picture, not from the frame, which still holds the previous result
    // and would grow brighter with every image.
    const uint32_t* under = composer->picture.empty() ? nullptr : composer->picture.data() + at;
    for (int x = 0; x < columns; x++) out[x] = ScreenPixel(under ? under[x] : 0, effect[x], composer->alpha);
  }
  return composer->frame.data();
}

void CloseFrameComposer(FrameComposer* composer) {
  sws_freeContext(composer->enlarge);
  composer->enlarge = nullptr;
}
